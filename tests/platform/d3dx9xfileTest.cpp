// The .x text reader: what it builds from sound files, and that damaged ones fail cleanly.
#include "platform/d3dx/d3dx9xfile.h"
#include "tests/support/veyXFileForms.h"
#include "tests/support/veyXFileText.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <string>

namespace {

using VEY::Test::kXHeader;

// The size travels with the pointer, so binary input with zero bytes inside is read whole. The
// outcome is checked with EXPECT because GoogleTest's fatal ASSERT macros need a function
// returning void. After an unexpected result the test therefore goes on with whatever document
// came back, and callers must ASSERT the size of a list before they index into it.
XFileDocument Parse(const std::string& text, bool expectOk = true)
{
    XFileDocument document;
    std::string error;
    EXPECT_EQ(XFileParse(text.data(), text.size(), document, error), expectOk) << error;
    return document;
}

TEST(XFileReader, QuadWithMaterialsNormalsAndCoordinates)
{
    XFileDocument document = Parse(VEY::Test::QuadMeshText("skin.bmp"));
    ASSERT_EQ(document.meshes.size(), 1u);
    const XFileMesh& mesh = document.meshes[0];
    EXPECT_EQ(mesh.name, "Quad");
    ASSERT_EQ(mesh.vertices.size(), 4u);
    // Two triangles of three indices for the four corners. faceMaterials runs parallel to the
    // triangles, one entry for each three indices, so triangle 0 is drawn with material 0 and
    // triangle 1 with material 1.
    EXPECT_EQ(mesh.indices, (std::vector<DWORD>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(mesh.faceMaterials, (std::vector<DWORD>{0, 1}));
    EXPECT_TRUE(mesh.hasNormals);
    EXPECT_TRUE(mesh.hasTexCoords);
    EXPECT_FLOAT_EQ(mesh.vertices[1].position[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[1].position[1], -1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[3].normal[2], -1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[2].uv[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[2].uv[1], 0.0f);
    ASSERT_EQ(mesh.materials.size(), 2u);
    EXPECT_EQ(mesh.materials[0].texture, "skin.bmp");
    EXPECT_FLOAT_EQ(mesh.materials[0].power, 8.0f);
    EXPECT_FLOAT_EQ(mesh.materials[0].specular[1], 0.5f);
    // A material without a texture is kept with an empty name; it isn't dropped, which would shift
    // the numbers that faceMaterials refers to.
    EXPECT_EQ(mesh.materials[1].texture, "");
    EXPECT_FLOAT_EQ(mesh.materials[1].diffuse[1], 1.0f);
}

TEST(XFileReader, PolygonsBecomeFansAndPositionsSplitPerNormal)
{
    // One quad face; its corners use two different normals for position 0.
    const std::string text = std::string(kXHeader) +
                             "template Unused { <11111111-2222-3333-4444-555555555555> DWORD x; }\n"
                             "Mesh {\n 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;\n 2; 4;0,1,2,3;, 3;0,2,3;;\n"
                             " MeshNormals { 2; 0;0;-1;, 0;0;1;; 2; 4;0,0,0,0;, 3;1,1,1;; }\n}\n";
    // The template in front of the mesh describes a type no object here uses. It must be stepped
    // over without disturbing the mesh that follows.
    XFileDocument document = Parse(text);
    ASSERT_EQ(document.meshes.size(), 1u);
    const XFileMesh& mesh = document.meshes[0];
    // The quad 0,1,2,3 becomes a fan around its first corner: 0,1,2 and 0,2,3. The triangle names
    // positions 0, 2 and 3 again but with normal 1, so none of the quad's vertices fits and three
    // new ones, 4, 5 and 6, are added. That makes 4 + 3 = 7 vertices from 4 positions.
    EXPECT_EQ(mesh.indices, (std::vector<DWORD>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    ASSERT_EQ(mesh.vertices.size(), 7u);
    EXPECT_FLOAT_EQ(mesh.vertices[0].normal[2], -1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[4].normal[2], 1.0f);
    // Vertex 5 is the triangle's second corner, made from position 2, which is (1,1,0). A split
    // vertex must carry its position along with the new normal.
    EXPECT_FLOAT_EQ(mesh.vertices[5].position[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[5].position[1], 1.0f);
    EXPECT_TRUE(mesh.materials.empty());
    // Without a material list the mesh has no materials, yet each triangle still gets an entry of
    // 0. The list counts triangles after the fan split, so the two faces of the text give three
    // entries.
    EXPECT_EQ(mesh.faceMaterials, (std::vector<DWORD>{0, 0, 0}));
}

TEST(XFileReader, MaterialReferencesFramesSkinsAndAnimations)
{
    const std::string text = std::string(kXHeader) +
                             "AnimTicksPerSecond { 100; }\n"
                             "Material Shared { 0.25;0.5;0.75;1.0;; 2.0; 0;0;0;; 0;0;0;; TextureFileName { \"a.tga\"; } }\n"
                             "Frame Body {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1;; }\n"
                             " Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;;\n"
                             "  MeshMaterialList { 1; 1; 0; { Shared } }\n"
                             "  SkinWeights { \"Body\"; 2; 0, 2; 0.25, 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
                             " }\n Frame Child { }\n}\n"
                             "AnimationSet Walk { Animation { { Body } AnimationKey { 2; 2; 0;3;0,0,0;;, 10;3;4,0,0;;; } } }\n";
    XFileDocument document = Parse(text);
    // Taken from the AnimTicksPerSecond object; a file without one leaves the default of 4800.
    EXPECT_EQ(document.ticksPerSecond, 100u);
    ASSERT_EQ(document.frames.size(), 1u);
    const XFileFrame& body = document.frames[0];
    EXPECT_EQ(body.name, "Body");
    // The matrix is kept in the order of the text, so its last row 5,6,7,1 lands in elements 12 to
    // 15 and the translation is found in 12, 13 and 14.
    EXPECT_FLOAT_EQ(body.matrix[12], 5.0f);
    EXPECT_FLOAT_EQ(body.matrix[14], 7.0f);
    ASSERT_EQ(body.children.size(), 1u);
    EXPECT_EQ(body.children[0].name, "Child");
    ASSERT_EQ(body.meshes.size(), 1u);
    const XFileMesh& mesh = body.meshes[0];
    // The list holds only the reference { Shared }. The mesh must end up with the values of the
    // top-level material, including the texture object nested in it.
    ASSERT_EQ(mesh.materials.size(), 1u);
    EXPECT_EQ(mesh.materials[0].texture, "a.tga");
    EXPECT_FLOAT_EQ(mesh.materials[0].diffuse[2], 0.75f);
    ASSERT_EQ(mesh.skins.size(), 1u);
    EXPECT_EQ(mesh.skins[0].boneName, "Body");
    // Vertices and weights are parallel lists: vertex 0 has weight 0.25 and vertex 2 has weight
    // 1.0. Vertex 1 isn't bound to this bone and has no entry.
    EXPECT_EQ(mesh.skins[0].vertices, (std::vector<DWORD>{0, 2}));
    EXPECT_EQ(mesh.skins[0].weights, (std::vector<float>{0.25f, 1.0f}));
    ASSERT_EQ(document.animationSets.size(), 1u);
    ASSERT_EQ(document.animationSets[0].animations.size(), 1u);
    const XFileAnimation& animation = document.animationSets[0].animations[0];
    EXPECT_EQ(animation.frameName, "Body");
    ASSERT_EQ(animation.keys.size(), 1u);
    // The text's key type 2 is a position. The cast gives both sides the same unsigned type for
    // the comparison.
    EXPECT_EQ(animation.keys[0].type, (DWORD)XFileKeyPosition);
    EXPECT_EQ(animation.keys[0].times, (std::vector<DWORD>{0, 10}));
    // The values of all keys lie in one flat list, three to a position key. The first key fills 0
    // to 2 with zeros, so index 3 is the x of the key at time 10, which is 4. The count 3 in front
    // of each key's values isn't stored among them.
    EXPECT_FLOAT_EQ(animation.keys[0].values[3], 4.0f);
}

// The text is a std::string and not a character pointer because several inputs hold zero bytes.
// The message is just a piece of the expected error, enough to tell which check refused the input.
struct BadInput {
    const char* what;
    std::string text;
    const char* message;
};

// Opens the given number of unnamed frames inside one another and closes them all again, so the
// text is well formed and depth is the only thing the reader can object to.
std::string Nested(int depth)
{
    std::string text = kXHeader;
    for (int i = 0; i < depth; ++i)
        text += "Frame {\n";
    for (int i = 0; i < depth; ++i)
        text += "}\n";
    return text;
}

TEST(XFileReader, DamagedInputsFailWithAMessageAndNoDocument)
{
    // As a std::string, h makes each h + "..." below a concatenation.
    const std::string h = kXHeader;
    const std::string quad = VEY::Test::QuadMeshText();
    // Rows with binary data give their length explicitly, since a plain literal would end at its
    // first zero byte. The length counts the 16-character header too: "half a token" is 16 + 1 =
    // 17 bytes, and "name past the end" is 16 + 2 + 4 + 4 = 26, a name token that claims 16
    // characters and brings 4. Most text rows break one thing in an otherwise sound object, so
    // that an earlier check doesn't fail first and hide the one meant.
    const BadInput cases[] = {
        {"empty", "", "not an .x file"},
        {"other file", "PK\x03\x04 this is not it at all", "not an .x file"},
        {"unknown token", std::string("xof 0303bin 0032\x09\x00", 18), "unknown token 9"},
        {"half a token", std::string("xof 0303bin 0032\x0a", 17), "half a token"},
        {"name past the end", std::string("xof 0303bin 0032\x01\x00\x10\x00\x00\x00Mesh", 26), "past the end"},
        {"list past the end", std::string("xof 0303bin 0032\x01\x00\x04\x00\x00\x00Mesh\x0a\x00"
                                          "\x07\x00\xff\xff\xff\x0f\x00\x00\x80\x3f", 38),
         "list of 268435455 values"},
        {"float size", "xof 0303bin 0016 ", "float size"},
        {"block without its mark", std::string("xof 0303tzip0032\x20\x00\x00\x00\x04\x00\x04\x00XY\x03\x00", 28),
         "damaged compressed block"},
        {"block that does not inflate", std::string("xof 0303tzip0032\x20\x00\x00\x00\x04\x00\x04\x00" "CK\xff\xff", 28),
         "does not inflate"},
        {"block too large", std::string("xof 0303bzip0032\x20\x00\x00\x00\x01\x90\x04\x00" "CK\x03\x00", 28),
         "past the limits"},
        {"block cut off", std::string("xof 0303tzip0032\x20\x00\x00\x00\x04\x00\x40\x00" "CK\x03\x00", 28),
         "damaged compressed block"},
        {"unknown format", "xof 0303abcd0032 ...", "unknown .x format"},
        {"huge vertex count", h + "Mesh { 4000000000; 0;0;0;; 1; 3;0,0,0;; }", "vertex count"},
        {"huge face count", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 99999999; 3;0,1,2;; }", "face count"},
        {"negative count", h + "Mesh { -3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }", "not a count"},
        {"fractional count", h + "Mesh { 2.5; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }", "not a count"},
        {"vertex index", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }", "uses vertex 3 of 3"},
        {"two-corner face", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 2;0,1;, 5;0,1,2,0,1;; }", "has 2 vertices"},
        {"face size lies", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 4000000;0,1,2;; }", "face size"},
        {"normal index", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; } }",
         "uses normal 1 of 1"},
        {"normal faces", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }",
         "2 faces for a mesh of 1"},
        {"coordinate count", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; } }",
         "2 coordinates for 3 vertices"},
        {"material index", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 1;; "
                               "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         "uses material 1 of 1"},
        {"missing material", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 2; 1; 1;; "
                                 "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         "1 of 2 materials"},
        {"unknown reference", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { Nope } } }",
         "no material named"},
        {"short material", h + "Material M { 1;1;1;1;; 0; }", "missing"},
        {"skin vertex", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; SkinWeights { \"B\"; 1; 7; 1.0; "
                            "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }",
         "vertex 7 of 3"},
        {"skin count", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; SkinWeights { \"B\"; 3000000000; 0; 1.0; } }",
         "weight count"},
        {"key values", h + "AnimationSet { Animation { AnimationKey { 2; 1; 0;4;1,0,0,0;;; } } }", "has 4 values"},
        {"key type", h + "AnimationSet { Animation { AnimationKey { 9; 1; 0;1;1;;; } } }", "unknown key type"},
        {"key count", h + "AnimationSet { Animation { AnimationKey { 2; 100000; 0;3;1,0,0;;; } } }", "key count"},
        {"keys back in time", h + "AnimationSet { Animation { AnimationKey { 2; 2; 5;3;0,0,0;;, 1;3;0,0,0;;; } } }",
         "back in time"},
        {"too deep", Nested(kXFileMaxDepth + 1), "nested more than"},
        {"unterminated string", h + "Mesh { \"abc", "unterminated string"},
        {"not a number", h + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } 1e999", "bad number"},
        {"out of float range", h + "Mesh { 3; 1e300;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }", "out of range"},
        {"stray character", h + "Mesh { 3; @ }", "unexpected character"},
        {"unclosed", h + "Frame A { Frame B {", "unexpected end of file"},
        {"unclosed template", h + "template T { <1-2-3> DWORD a;", "unexpected end of file"},
        {"array without a size", h + "template T { <1-2-3> array DWORD a; }", "without a dimension"},
        {"size of nothing", h + "template T { <1-2-3> DWORD n; array DWORD a[m]; }", "no earlier member"},
        {"sized plain member", h + "template T { <1-2-3> DWORD a[2]; }", "no array"},
        {"member without a name", h + "template T { <1-2-3> DWORD; }", "without a name"},
        {"restriction not last", h + "template T { <1-2-3> [...] DWORD a; }", "must come last"},
        {"bad restriction", h + "template T { <1-2-3> [Mesh Frame] }", "expected ',' or ']'"},
        {"bracket in data", h + "Mesh { 3; [ }", "unexpected '['"},
        {"bad reference", h + "Mesh { { A B C } }", "bad reference"},
        {"cut before its end", quad.substr(0, quad.size() - 3), "unexpected end of file"},
    };
    for (const BadInput& c : cases) {
        XFileDocument document;
        // A value that is neither zero nor the default. If the reader left the caller's document
        // alone on failure, the 7 would still be there at the end.
        document.ticksPerSecond = 7;
        std::string error;
        EXPECT_FALSE(XFileParse(c.text.data(), c.text.size(), document, error)) << c.what;
        // Searched for and not compared whole, so a message may carry more detail around the
        // expected piece.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(document.meshes.empty() && document.frames.empty() && document.animationSets.empty()) << c.what;
        // A failed read must put the document back to its defaults, 4800 ticks included, and not
        // merely leave the lists empty.
        EXPECT_EQ(document.ticksPerSecond, 4800u) << c.what;
    }
}

TEST(XFileReader, EveryCutOfAGoodFileFailsOrReadsWhatIsThere)
{
    // One file whose cuts run through a plain mesh and one with a skinned model, so the ends fall
    // in as many kinds of object as these two texts hold.
    const std::string texts[] = {VEY::Test::QuadMeshText("t.tga"), VEY::Test::SkinnedStripText()};
    for (const std::string& full : texts) {
        // The file's only top-level object runs from its name to the last closing brace.
        const size_t firstObject = full.find_first_of("MF", 17);
        // A cut holds the characters before length, so at length == lastBrace the closing brace is
        // still missing and the read must fail. From lastBrace + 1 on the object is complete, only
        // what trails it is lost, and the read must succeed.
        const size_t lastBrace = full.rfind('}');
        for (size_t length = 0; length < full.size(); ++length) {
            // Exact sizes: a copy with nothing after the cut, so that reading past it is caught.
            std::vector<char> cut(full.begin(), full.begin() + (long)length);
            // Made anew for each cut, so nothing from a longer or shorter read can hide a leftover
            // or stand in for one.
            XFileDocument document;
            std::string error;
            bool ok = XFileParse(cut.data(), cut.size(), document, error);
            // The object's name hasn't begun here. Whether such a stub counts as an error is left
            // open, since a header with nothing after it may be a sound empty file; it only must
            // not yield any mesh or frame.
            if (length <= firstObject) {
                EXPECT_TRUE(document.meshes.empty() && document.frames.empty()) << "cut at " << length;
            } else if (length <= lastBrace) {
                EXPECT_FALSE(ok) << "cut at " << length;
                EXPECT_FALSE(error.empty());
                EXPECT_TRUE(document.meshes.empty() && document.frames.empty());
            } else {
                EXPECT_TRUE(ok) << "cut at " << length << ": " << error;
            }
        }
    }
}

TEST(XFileReader, TemplateDeclarationsAndUnknownObjectsAtAnyDepth)
{
    // As an exporter writes it: the template header, a file header, a frame holding an object
    // of the exporter's own with more inside, and a mesh with extra data the loader does not use.
    const std::string text = std::string(kXHeader) + VEY::Test::kXTemplateHeader +
                             "Header { 1; 0; 1; }\n"
                             "Frame Scene {\n FrameTransformMatrix { 1.0,0,0,0, 0,1.0,0,0, 0,0,1.0,0, 0,0,0,1.0;; }\n"
                             " ExporterNote { 1.5; 2.5; Remark { \"made by hand\"; Deeper { 3; { Scene } } } }\n"
                             " Mesh Box {\n  4; -1.0;0.0;-2.0;, 3.0;0.0;-2.0;, 3.0;5.0;-2.0;, -1.0;5.0;-2.0;;\n"
                             "  2; 3;0,1,2;, 3;0,2,3;;\n"
                             "  VertexDuplicationIndices { 4; 4; 0, 1, 2, 3; }\n"
                             "  FVFData { 258; 2; 0, 0; }\n }\n}\n"
                             "template Late { <11111111-2222-3333-4444-555555555555> DWORD a; array WORD b[a][2]; }\n";
    // The same content as text, as binary tokens and compressed must give the same document, so
    // all the checks below run on each form.
    for (const std::string& form : {text, VEY::Test::XFileTextToBinary(text), VEY::Test::XFileCompress(text)}) {
        XFileDocument document = Parse(form);
        // Templates are kept in the order of declaration. Late stands behind the objects in the
        // text and so comes last, at index 14, which shows that declarations are accepted after
        // data as well.
        ASSERT_EQ(document.templates.size(), 15u);
        const XFileTemplate& mesh = document.templates[8];
        EXPECT_EQ(mesh.name, "Mesh");
        // Compared without regard to case, because the hexadecimal digits may come back in another
        // case after passing through the binary form.
        EXPECT_TRUE(strcasecmp(mesh.guid.c_str(), "3D82AB44-62DA-11cf-AB39-0020AF71E433") == 0) << mesh.guid;
        ASSERT_EQ(mesh.members.size(), 4u);
        EXPECT_EQ(mesh.members[1].type, "Vector");
        EXPECT_TRUE(mesh.members[1].isArray);
        ASSERT_EQ(mesh.members[1].dimensions.size(), 1u);
        // A dimension is either the name of an earlier member or a fixed number. The mesh's vertex
        // array is sized by nVertices, whereas template 2 below has the plain count 16.
        EXPECT_EQ(mesh.members[1].dimensions[0].member, "nVertices");
        EXPECT_TRUE(mesh.open);
        ASSERT_EQ(document.templates[2].members.size(), 1u);
        EXPECT_EQ(document.templates[2].members[0].dimensions[0].count, 16u);
        EXPECT_EQ(document.templates[7].restrictions, (std::vector<std::string>{"Material"}));
        const XFileTemplate& grid = document.templates[13];
        EXPECT_EQ(grid.restrictions, (std::vector<std::string>{"Mesh", "Frame"}));
        ASSERT_EQ(grid.members.size(), 3u);
        ASSERT_EQ(grid.members[2].dimensions.size(), 2u);
        EXPECT_EQ(grid.members[2].dimensions[1].member, "columns");
        // A list of permitted types restricts a template but doesn't open it, so restrictions are
        // filled while open stays false.
        EXPECT_FALSE(grid.open);
        const XFileTemplate& late = document.templates[14];
        EXPECT_EQ(late.name, "Late");
        ASSERT_EQ(late.members.size(), 2u);
        // In b[a][2] the first dimension names the member a and the second is the number 2, so
        // both kinds can stand in one array.
        EXPECT_EQ(late.members[1].dimensions[1].count, 2u);

        ASSERT_EQ(document.frames.size(), 1u);
        ASSERT_EQ(document.frames[0].meshes.size(), 1u);
        const XFileMesh& box = document.frames[0].meshes[0];
        EXPECT_EQ(box.indices, (std::vector<DWORD>{0, 1, 2, 0, 2, 3}));
        // The bounds start far outside the box the wrong way round, so the first vertex replaces
        // them. The corners span x from -1 to 3 and y from 0 to 5, with z at -2 throughout; the
        // unknown objects around the mesh must not shift a single number.
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (const XFileVertex& v : box.vertices)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], v.position[k]);
                high[k] = std::max(high[k], v.position[k]);
            }
        // Exact comparison is fine here, as these small whole numbers have exact float values.
        EXPECT_EQ(std::vector<float>(low, low + 3), (std::vector<float>{-1.0f, 0.0f, -2.0f}));
        EXPECT_EQ(std::vector<float>(high, high + 3), (std::vector<float>{3.0f, 5.0f, -2.0f}));
    }
}

TEST(XFileReader, AFrameReferenceToATopLevelMeshPlacesItThere)
{
    const std::string text = std::string(kXHeader) +
                             "Mesh Tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; }\n"
                             "Mesh Loose { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; }\n"
                             "Frame Moved { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; } { Tri } }\n";
    XFileDocument document = Parse(text);
    // Tri was written at the top level, but the frame's reference moves it there, so only Loose
    // remains. Were Tri left in both places, it would appear twice, once without the frame's
    // matrix.
    ASSERT_EQ(document.meshes.size(), 1u);
    EXPECT_EQ(document.meshes[0].name, "Loose");
    ASSERT_EQ(document.frames.size(), 1u);
    ASSERT_EQ(document.frames[0].meshes.size(), 1u);
    EXPECT_EQ(document.frames[0].meshes[0].name, "Tri");
}

TEST(XFileReader, NamesMayStartWithADigit)
{
    // The reader has to tell names from numbers that begin alike: 01_Spine and 2nd are names,
    // while 1e0 in the key is the number 1 although it holds a letter.
    const std::string text = std::string(kXHeader) +
                             "Frame 01_Spine { Mesh 2nd { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; } }\n"
                             "AnimationSet { Animation { { 01_Spine } AnimationKey { 2; 1; 0;3;1e0,0,0;;; } } }\n";
    XFileDocument document = Parse(text);
    ASSERT_EQ(document.frames.size(), 1u);
    EXPECT_EQ(document.frames[0].name, "01_Spine");
    ASSERT_EQ(document.frames[0].meshes.size(), 1u);
    EXPECT_EQ(document.frames[0].meshes[0].name, "2nd");
    ASSERT_EQ(document.animationSets.size(), 1u);
    // The reference in braces is read by the same rule as the frame's own name; otherwise the
    // animation couldn't be matched to its frame.
    EXPECT_EQ(document.animationSets[0].animations[0].frameName, "01_Spine");
    EXPECT_FLOAT_EQ(document.animationSets[0].animations[0].keys[0].values[0], 1.0f);
}

TEST(XFileReader, ReferencesCannotMultiplyAMeshWithoutBound)
{
    std::string text = std::string(kXHeader) + "Mesh Tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; }\nFrame F {";
    // Each reference costs five characters, so about 100 KB of text asks for 20000 placements of
    // the mesh. The reader must refuse this and not let a small file grow into a huge document.
    for (int i = 0; i < 20000; ++i)
        text += "{Tri}";
    text += "}\n";
    XFileDocument document;
    std::string error;
    EXPECT_FALSE(XFileParse(text.data(), text.size(), document, error));
    EXPECT_NE(error.find("far more meshes"), std::string::npos) << error;
}

// Binary tokens written one by one.
struct BinaryFile {
    // The file so far; public so that a test can append raw characters that no helper covers.
    std::string bytes;
    // The header is 16 characters and ends in the size of a float in bits, 0032 or 0064. Floats
    // below must be called with the type that matches it.
    explicit BinaryFile(const char* header) : bytes(header) {}
    // Writes the bytes as the machine holds them, which is the file's little-endian order only on
    // a little-endian machine. It returns the object itself so that tokens can be chained in file
    // order.
    BinaryFile& Word(uint16_t v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), 2);
        return *this;
    }
    BinaryFile& Dword(uint32_t v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    // Token 1: the length, then the characters with no terminator.
    BinaryFile& Name(const std::string& n)
    {
        Word(1).Dword((uint32_t)n.size());
        bytes += n;
        return *this;
    }
    // Token 6: one count for the whole list. Its values may belong to several members of the
    // object, as the reader takes them one after the other.
    BinaryFile& Integers(std::initializer_list<uint32_t> list)
    {
        Word(6).Dword((uint32_t)list.size());
        for (uint32_t v : list)
            Dword(v);
        return *this;
    }
    // Token 7. The element type must be named in the call, as in Floats<double>, because a list
    // mixing 0 and 2.5 gives the compiler two different types to deduce from.
    template <typename T> BinaryFile& Floats(std::initializer_list<T> list)
    {
        Word(7).Dword((uint32_t)list.size());
        for (T v : list)
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
};

TEST(XFileReader, BinaryDoublesAndBothStringTerminators)
{
    for (bool wideTerminator : {false, true}) {
        BinaryFile file("xof 0303bin 0064");
        // Token 10 is the opening brace. The nine doubles are three positions: (0,0,0), (2.5,0,0)
        // and (0,0.001,0).
        file.Name("Mesh").Name("Tri").Word(10).Integers({3}).Floats<double>({0, 0, 0, 2.5, 0, 0, 0, 1e-3, 0});
        // 1,3,0,2,1 is one face of three corners, 0, 2 and 1. In the material list 1,1,0 stands
        // for one material, one face, and material 0 for that face.
        file.Integers({1, 3, 0, 2, 1}).Name("MeshMaterialList").Word(10).Integers({1, 1, 0});
        // Eleven values in a single list: four of the face colour, the power, three specular and
        // three emissive.
        file.Name("Material").Word(10).Floats<double>({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
        file.Name("TextureFilename").Word(10).Word(2).Dword(5);
        file.bytes += "a.png";
        file.Word(20);
        // The string's closing token 20 is followed either by the next token at once or by two
        // more zero bytes, as if it had been written as 32 bits. The reader must take both, and in
        // the second case must not treat the zero as a token.
        if (wideTerminator)
            file.Word(0);
        // Four closing braces: texture name, material, material list and mesh.
        file.Word(11).Word(11).Word(11).Word(11);
        XFileDocument document = Parse(file.bytes);
        ASSERT_EQ(document.meshes.size(), 1u);
        const XFileMesh& mesh = document.meshes[0];
        EXPECT_EQ(mesh.indices, (std::vector<DWORD>{0, 2, 1}));
        EXPECT_FLOAT_EQ(mesh.vertices[1].position[0], 2.5f);
        EXPECT_FLOAT_EQ(mesh.vertices[2].position[1], 1e-3f);
        ASSERT_EQ(mesh.materials.size(), 1u);
        EXPECT_EQ(mesh.materials[0].texture, "a.png");
    }
}

TEST(XFileReader, EveryCutOfABinaryOrCompressedFileFailsCleanly)
{
    const std::string text = VEY::Test::QuadMeshText("t.tga");
    for (const std::string& full : {VEY::Test::XFileTextToBinary(text), VEY::Test::XFileCompress(text),
                                    VEY::Test::XFileCompress(VEY::Test::XFileTextToBinary(text))}) {
        // The whole file must read well first, so that a failure further down is due to the cut
        // alone.
        XFileDocument whole = Parse(full);
        ASSERT_EQ(whole.meshes.size(), 1u);
        // Starts one byte past the 16-character header, and the longest cut still lacks two bytes
        // of the file.
        for (size_t length = 17; length + 1 < full.size(); ++length) {
            std::vector<char> cut(full.begin(), full.begin() + (long)length);
            XFileDocument document;
            std::string error;
            // A cut can end where the rest happens to form a sound file, so success is allowed,
            // but never with a mesh that is only partly there. A failure must say why.
            if (!XFileParse(cut.data(), cut.size(), document, error))
                EXPECT_FALSE(error.empty());
            else
                EXPECT_TRUE(document.meshes.empty()) << "cut at " << length;
        }
    }
}

} // namespace
