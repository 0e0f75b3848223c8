// Shader token code translated to GLSL without a device: inputs bound to the fixed attribute
// locations by usage, outputs on GLSL's built-in varyings, constants mapped to their
// registers; and the compiler's wrapped GLSL read back as it was written.
#include "platform/d3d9/d3d9Shaders.h"
#include "platform/d3dx/d3dx9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Copies the token words out before the buffer is released, dividing its byte size by 4 to get
// DWORDs. A failed assembly gives an empty vector, so a caller must check for that before handing
// data() to the translator.
std::vector<DWORD> Assemble(const char* text)
{
    ID3DXBuffer* code = nullptr;
    std::vector<DWORD> out;
    if (FAILED(D3DXAssembleShader(text, (UINT)std::strlen(text), nullptr, nullptr, 0, &code, nullptr)))
        return out;
    const DWORD* words = static_cast<const DWORD*>(code->GetBufferPointer());
    out.assign(words, words + code->GetBufferSize() / 4);
    code->Release();
    return out;
}

} // namespace

TEST(ShaderTranslation, VertexInputsTakeTheirUsagesLocationsAndFogIsTheBuiltIn)
{
    std::vector<DWORD> code = Assemble("vs_1_1\n"
                                       "dcl_position v0\n"
                                       "dcl_normal v1\n"
                                       "dcl_color v2\n"
                                       "dcl_texcoord3 v3\n"
                                       "m4x4 oPos, v0, c0\n"
                                       "mov oD0, v2\n"
                                       "dp3 oT0, v1, c10\n"
                                       "mov oT1, v3\n"
                                       "mov oFog, c4.x\n");
    ASSERT_FALSE(code.empty());
    // The length counts the whole token stream, version and end words included, so it must equal
    // what the assembler produced. Asked as the wrong kind of shader, the same words give 0.
    EXPECT_EQ(D3D9ShaderCodeLength(code.data(), false), code.size());
    EXPECT_EQ(D3D9ShaderCodeLength(code.data(), true), 0u) << "vertex code is not pixel code";
    D3D9TranslatedShader shader;
    std::string error;
    ASSERT_TRUE(D3D9TranslateShader(code.data(), code.size(), false, shader, error)) << error;
    // Counting uses, not just collecting locations, shows that no two inputs share one. Position
    // takes 0, normal 2, colour 3, and texcoord3 takes 8 + 3 = 11.
    std::map<int, int> locations; // location -> count
    for (const auto& a : shader.attributes)
        ++locations[a.second];
    EXPECT_EQ(locations, (std::map<int, int>{{0, 1}, {2, 1}, {3, 1}, {11, 1}}));
    EXPECT_NE(shader.glsl.find("gl_FogFragCoord"), std::string::npos) << shader.glsl;
    EXPECT_NE(shader.glsl.find("gl_FrontColor"), std::string::npos);
    EXPECT_NE(shader.glsl.find("gl_TexCoord[1]"), std::string::npos);
    // m4x4 names only c0 but reads four rows, c0 to c3. The fog move adds c4 and the dp3 adds c10,
    // and the list comes out in ascending order.
    std::vector<UINT> registers;
    for (const D3D9ShaderConstant& c : shader.constants)
        registers.push_back(c.reg);
    EXPECT_EQ(registers, (std::vector<UINT>{0, 1, 2, 3, 4, 10}));
}

TEST(ShaderTranslation, WrappedGlslReadsBackWithItsMaps)
{
    D3D9TranslatedShader shader;
    shader.pixel = true;
    shader.glsl = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    D3D9ShaderConstant c;
    c.shape = D3D9ShaderConstant::Shape::Matrix;
    // Two elements of four registers each make the count of 8, so the array covers c4 to c11.
    c.reg = 4;
    c.count = 8;
    c.columns = 4;
    c.matrixColumns = 4;
    c.transposed = true;
    c.elements = 2;
    c.name = "vey_ps_globals.Bones[0]";
    c.variable = "Bones";
    shader.constants.push_back(c);
    shader.samplers.emplace_back("Base", 3);
    std::vector<DWORD> code;
    std::string error;
    // The version must be a pixel one to agree with shader.pixel: the length check and the
    // translation below both ask for pixel code.
    ASSERT_TRUE(D3D9WrapTranslatedShader(shader, D3DPS_VERSION(2, 0), code, error)) << error;
    EXPECT_EQ(D3D9ShaderCodeLength(code.data(), true), code.size());
    D3D9TranslatedShader back;
    ASSERT_TRUE(D3D9TranslateShader(code.data(), code.size(), true, back, error)) << error;
    EXPECT_EQ(back.glsl, shader.glsl);
    ASSERT_EQ(back.constants.size(), 1u);
    EXPECT_EQ(back.constants[0].name, c.name);
    EXPECT_EQ(back.constants[0].variable, "Bones");
    EXPECT_EQ(back.constants[0].reg, 4u);
    EXPECT_EQ(back.constants[0].elements, 2u);
    EXPECT_TRUE(back.constants[0].transposed);
    EXPECT_EQ(back.samplers, shader.samplers);
    // A damaged block is refused, not guessed at.
    std::string text(reinterpret_cast<const char*>(&code[3]));
    size_t at = text.find("constant 0 2 4");
    ASSERT_NE(at, std::string::npos) << text;
    // In "constant 0 2 4", offset 11 is the 2. Overwriting one character leaves the block's length
    // and the token stream's framing as they were, so the refusal has to come from reading the
    // text itself.
    reinterpret_cast<char*>(&code[3])[at + 11] = '9';
    EXPECT_FALSE(D3D9TranslateShader(code.data(), code.size(), true, back, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}
