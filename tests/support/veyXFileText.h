#pragma once
// Small .x text files made in the tests.
#include <cstdio>
#include <string>

namespace VEY {
namespace Test {

const char* const kXHeader = "xof 0303txt 0032\n";

// A 2 x 2 square in the plane z = 0 facing -z (two clockwise triangles), in two materials:
// face 0 red with the texture given (none when empty), face 1 green.
inline std::string QuadMeshText(const std::string& texture = "", bool withNormals = true)
{
    std::string text = kXHeader;
    text += "// a quad\nMesh Quad {\n 4;\n -1.0;-1.0;0.0;,\n 1.0;-1.0;0.0;,\n 1.0;1.0;0.0;,\n -1.0;1.0;0.0;;\n"
            " 2;\n 3;0,2,1;,\n 3;0,3,2;;\n";
    if (withNormals)
        text += " MeshNormals {\n  1;\n  0.0;0.0;-1.0;;\n  2;\n  3;0,0,0;,\n  3;0,0,0;;\n }\n";
    text += " MeshTextureCoords {\n  4;\n  0.0;1.0;,\n  1.0;1.0;,\n  1.0;0.0;,\n  0.0;0.0;;\n }\n";
    text += " MeshMaterialList {\n  2;\n  2;\n  0,\n  1;\n"
            "  Material Red {\n   1.0;0.0;0.0;1.0;;\n   8.0;\n   0.5;0.5;0.5;;\n   0.0;0.0;0.0;;\n";
    if (!texture.empty())
        text += "   TextureFilename {\n    \"" + texture + "\";\n   }\n";
    text += "  }\n  Material Green {\n   0.0;1.0;0.0;1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n  }\n"
            " }\n}\n";
    return text;
}

// Two bones along x: "Root" at the origin and its child "Tip" one unit further. A strip
// of three vertices on y = 0: x = 0 weighted to Root, x = 2 to Tip, x = 1 half to each.
// The offsets are the inverses of the bones' rest placements.
inline std::string SkinnedStripText(const char* tipBoneName = "Tip")
{
    std::string text = kXHeader;
    text += "Frame Root {\n FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, "
            "0.0,0.0,0.0,1.0;; }\n"
            " Frame Tip {\n  FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, "
            "1.0,0.0,0.0,1.0;; }\n }\n"
            " Mesh Strip {\n  4;\n  0.0;0.0;0.0;,\n  1.0;0.0;0.0;,\n  2.0;0.0;0.0;,\n  1.0;1.0;0.0;;\n"
            "  2;\n  3;0,3,1;,\n  3;1,3,2;;\n"
            "  MeshMaterialList { 1; 2; 0, 0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;"
            " } }\n"
            "  XSkinMeshHeader { 2; 4; 2; }\n"
            "  SkinWeights {\n   \"Root\";\n   3;\n   0, 1, 3;\n   1.0, 0.5, 1.0;\n"
            "   1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;;\n  }\n"
            "  SkinWeights {\n   \"";
    text += tipBoneName;
    text += "\";\n   2;\n   1, 2;\n   0.5, 1.0;\n"
            "   1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, -1.0,0.0,0.0,1.0;;\n  }\n"
            " }\n}\n";
    return text;
}

inline bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace Test
} // namespace VEY
