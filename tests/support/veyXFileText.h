#pragma once
// Small .x text files made in the tests.
#include <cstdio>
#include <string>

namespace VEY {
namespace Test {

const char* const kXHeader = "xof 0303txt 0032\n";

// The template declarations that exporters write at the top of a text file, open, closed and
// restricted ones, arrays sized by number and by member.
const char* const kXTemplateHeader =
    "template Vector {\n <3D82AB5E-62DA-11cf-AB39-0020AF71E433>\n FLOAT x;\n FLOAT y;\n FLOAT z;\n}\n"
    "template MeshFace {\n <3D82AB5F-62DA-11cf-AB39-0020AF71E433>\n DWORD nFaceVertexIndices;\n"
    " array DWORD faceVertexIndices[nFaceVertexIndices];\n}\n"
    "template Matrix4x4 {\n <F6F23F45-7686-11cf-8F52-0040333594A3>\n array FLOAT matrix[16];\n}\n"
    "template ColorRGBA {\n <35FF44E0-6C7C-11cf-8F52-0040333594A3>\n FLOAT red;\n FLOAT green;\n"
    " FLOAT blue;\n FLOAT alpha;\n}\n"
    "template ColorRGB {\n <D3E16E81-7835-11cf-8F52-0040333594A3>\n FLOAT red;\n FLOAT green;\n FLOAT blue;\n}\n"
    "template Material {\n <3D82AB4D-62DA-11cf-AB39-0020AF71E433>\n ColorRGBA faceColor;\n FLOAT power;\n"
    " ColorRGB specularColor;\n ColorRGB emissiveColor;\n [...]\n}\n"
    "template TextureFilename {\n <A42790E1-7810-11cf-8F52-0040333594A3>\n STRING filename;\n}\n"
    "template MeshMaterialList {\n <F6F23F42-7686-11cf-8F52-0040333594A3>\n DWORD nMaterials;\n"
    " DWORD nFaceIndexes;\n array DWORD faceIndexes[nFaceIndexes];\n [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>]\n}\n"
    "template Mesh {\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\n DWORD nVertices;\n array Vector vertices[nVertices];\n"
    " DWORD nFaces;\n array MeshFace faces[nFaces];\n [...]\n}\n"
    "template FrameTransformMatrix {\n <F6F23F41-7686-11cf-8F52-0040333594A3>\n Matrix4x4 frameMatrix;\n}\n"
    "template Frame {\n <3D82AB46-62DA-11cf-AB39-0020AF71E433>\n [...]\n}\n"
    "template VertexDuplicationIndices {\n <B8D65549-D7C9-4995-89CF-53A9A8B031E3>\n DWORD nIndices;\n"
    " DWORD nOriginalVertices;\n array DWORD indices[nIndices];\n}\n"
    "template FVFData {\n <B6E70A0E-8EF9-4e83-94AD-ECC8B0C04897>\n DWORD dwFVF;\n DWORD nDWords;\n"
    " array DWORD data[nDWords];\n}\n"
    "template Grid {\n <01234567-89AB-CDEF-0123-456789ABCDEF>\n DWORD rows;\n DWORD columns;\n"
    " array FLOAT cells[rows][columns];\n [Mesh <3D82AB44-62DA-11cf-AB39-0020AF71E433>, Frame]\n}\n";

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
