/*
 * Checks the functions that fill vertices, indices, lights, materials and packed colours in memory
 * supplied by the caller. Two kinds of mistake get the most attention: arguments whose order
 * differs from the order of the stored fields, and writes outside the requested range. For the
 * first, the tests pass distinct values and sometimes compare raw bytes; for the second, they
 * place marker values around the target. Many builders return the address they filled, which is
 * checked along with the contents.
 */
#include "vey/core/veyBuilders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

using namespace VEY;

namespace {

// Compares floats exactly, which works because the callers use values that are stored without
// rounding. The last parameter is the v texture coordinate, named tv to keep it apart from the
// vertex.
void ExpectVertex(const veyVertex& v, float x, float y, float z, float nx, float ny, float nz, D3DCOLOR c, float u,
                  float tv)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.nx, nx);
    EXPECT_EQ(v.ny, ny);
    EXPECT_EQ(v.nz, nz);
    EXPECT_EQ(v.diffuse, c);
    EXPECT_EQ(v.u, u);
    EXPECT_EQ(v.v, tv);
}

// A recognisable vertex that the builders under test would not produce, used to detect stray
// writes.
veyVertex Marker()
{
    return veyVertex{99, 99, 99, 99, 99, 99, 0x12345678, 99, 99};
}

} // namespace

TEST(veyBuilders, MakeVertexStoresTheColourAfterTheNormal)
{
    veyVertex v{};
    EXPECT_EQ(MakeVertex(&v, 0xAABBCCDD, 1, 2, 3, 4, 5, 6, 7, 8), &v);
    ExpectVertex(v, 1, 2, 3, 4, 5, 6, 0xAABBCCDD, 7, 8);
    // The seventh field, little-endian at byte 24: B, G, R, A.
    unsigned char bytes[36];
    // Six floats come before the colour, which puts it at byte 24 and u at byte 28; nine four-byte
    // fields make 36 bytes.
    std::memcpy(bytes, &v, 36);
    EXPECT_EQ(bytes[24], 0xDD);
    EXPECT_EQ(bytes[25], 0xCC);
    EXPECT_EQ(bytes[26], 0xBB);
    EXPECT_EQ(bytes[27], 0xAA);
    float u;
    std::memcpy(&u, bytes + 28, 4);
    EXPECT_EQ(u, 7.0f);

    veyVertex w{};
    EXPECT_EQ(MakeVertexInOrder(&w, 1, 2, 3, 4, 5, 6, 0xAABBCCDD, 7, 8), &w);
    // The two builders take the colour at different places in the argument list but must produce
    // identical bytes.
    EXPECT_EQ(std::memcmp(&v, &w, sizeof(v)), 0);
}

TEST(veyBuilders, TheOtherLayouts)
{
    veyMeshVertex m{};
    EXPECT_EQ(MakeMeshVertex(&m, 1, 2, 3, 4, 5, 6, 7, 8), &m);
    // This layout has no colour, so the whole vertex can be compared as eight floats in argument
    // order.
    const float meshExpected[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(&m, meshExpected, sizeof(m)), 0);

    veyColorVertex c{};
    EXPECT_EQ(MakeColorVertex(&c, 0xFF00FF00, 1, 2, 3), &c);
    EXPECT_EQ(c.x, 1.0f);
    EXPECT_EQ(c.y, 2.0f);
    EXPECT_EQ(c.z, 3.0f);
    EXPECT_EQ(c.diffuse, 0xFF00FF00u);

    veyFontVertex f{};
    EXPECT_EQ(MakeColorTexVertex(&f, 0x80FFFFFF, 1, 2, 3, 0.25f, 0.5f), &f);
    EXPECT_EQ(f.x, 1.0f);
    EXPECT_EQ(f.z, 3.0f);
    EXPECT_EQ(f.diffuse, 0x80FFFFFFu);
    EXPECT_EQ(f.u, 0.25f);
    EXPECT_EQ(f.v, 0.5f);
}

TEST(veyBuilders, MakeQuadWritesFourStripVerticesAtItsIndexOnly)
{
    veyVertex vertices[12];
    for (veyVertex& v : vertices)
        v = Marker();
    // The second argument counts vertices, not quads, so 4 fills elements 4 to 7.
    EXPECT_EQ(MakeQuad(vertices, 4, 10, 6, 0xFF102030), &vertices[4]);
    // This only shows that the outer vertices equal the first one; the next check shows that the
    // first is still the marker.
    for (int i : {0, 1, 2, 3, 8, 9, 10, 11})
        EXPECT_EQ(std::memcmp(&vertices[i], &vertices[0], sizeof(veyVertex)), 0) << i;
    ExpectVertex(vertices[0], 99, 99, 99, 99, 99, 99, 0x12345678, 99, 99);
    // Width 10 and height 6 are centred on the origin, giving x of -5 and 5 and y of 3 and -3. The
    // order is top left, top right, bottom left, bottom right, as a triangle strip needs.
    ExpectVertex(vertices[4], -5, 3, 0, 0, 0, -1, 0xFF102030, 0, 0);
    ExpectVertex(vertices[5], 5, 3, 0, 0, 0, -1, 0xFF102030, 1, 0);
    ExpectVertex(vertices[6], -5, -3, 0, 0, 0, -1, 0xFF102030, 0, 1);
    ExpectVertex(vertices[7], 5, -3, 0, 0, 0, -1, 0xFF102030, 1, 1);
}

TEST(veyBuilders, SetQuadTexCoordsSelectsASubRectangle)
{
    veyVertex vertices[8];
    MakeQuad(vertices, 0, 2, 2, 0xFFFFFFFF);
    MakeQuad(vertices, 4, 2, 2, 0xFFFFFFFF);
    // The arguments are start and size for u, then start and size for v: u runs from 0.25 to 0.25
    // + 0.5 = 0.75, and v from 0.125 to 0.125 + 0.25 = 0.375.
    EXPECT_EQ(SetQuadTexCoords(vertices, 4, 0.25f, 0.5f, 0.125f, 0.25f), &vertices[4]);
    const float expected[4][2] = {{0.25f, 0.125f}, {0.75f, 0.125f}, {0.25f, 0.375f}, {0.75f, 0.375f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[4 + i].u, expected[i][0]) << i;
        EXPECT_EQ(vertices[4 + i].v, expected[i][1]) << i;
        EXPECT_EQ(vertices[4 + i].x, i % 2 ? 1.0f : -1.0f) << "positions stay";
    }
    EXPECT_EQ(vertices[1].u, 1.0f) << "the first quad stays";
}

TEST(veyBuilders, MakeCubeIsSixInwardFacesOfTwoTrianglesWoundAlike)
{
    veyVertex cube[37];
    cube[36] = Marker();
    EXPECT_EQ(MakeCube(cube, 0xFF00FF00), cube);
    EXPECT_EQ(cube[36].x, 99.0f) << "exactly 36 vertices";
    // The texture coordinates are compared with themselves here, so they are not constrained until
    // the loop below.
    ExpectVertex(cube[0], -1, 1, 1, 0, 0, -1, 0xFF00FF00, cube[0].u, cube[0].v);
    EXPECT_EQ(cube[1].x, 1.0f);
    EXPECT_EQ(cube[1].y, 1.0f);
    EXPECT_EQ(cube[2].x, -1.0f);
    EXPECT_EQ(cube[2].y, -1.0f);

    std::set<std::vector<float>> normals;
    // Zero means not yet known; the first triangle sets the sign that the other eleven must share.
    int windingSign = 0;
    for (int face = 0; face < 6; ++face) {
        const veyVertex* f = cube + 6 * face;
        normals.insert({f[0].nx, f[0].ny, f[0].nz});
        for (int i = 0; i < 6; ++i) {
            const veyVertex& v = f[i];
            EXPECT_EQ(v.diffuse, 0xFF00FF00u);
            EXPECT_TRUE(v.u == 0.0f || v.u == 1.0f);
            EXPECT_TRUE(v.v == 0.0f || v.v == 1.0f);
            EXPECT_EQ(v.nx, f[0].nx);
            EXPECT_EQ(v.ny, f[0].ny);
            EXPECT_EQ(v.nz, f[0].nz);
            for (float p : {v.x, v.y, v.z})
                EXPECT_TRUE(p == 1.0f || p == -1.0f);
            // On the face's plane, the normal pointing back to the centre.
            EXPECT_EQ(v.x * v.nx + v.y * v.ny + v.z * v.nz, -1.0f) << face << " " << i;
        }
        for (int t = 0; t < 2; ++t) {
            const veyVertex& a = f[3 * t];
            const veyVertex& b = f[3 * t + 1];
            const veyVertex& c = f[3 * t + 2];
            float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
            float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
            // The cross product of two edges gives the side a triangle is wound towards. The first
            // one has edges (2, 0, 0) and (0, -2, 0), so n is (0, 0, -4), and its dot product with
            // the normal (0, 0, -1) is 4, a positive sign.
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            float dot = n[0] * a.nx + n[1] * a.ny + n[2] * a.nz;
            // Stops the test, because a zero product has no sign to compare.
            ASSERT_NE(dot, 0.0f) << "degenerate triangle";
            int sign = dot > 0 ? 1 : -1;
            if (windingSign == 0)
                windingSign = sign;
            EXPECT_EQ(sign, windingSign) << face << " " << t;
        }
    }
    // Six distinct normals mean that no face was built twice in place of another.
    EXPECT_EQ(normals.size(), 6u);
}

TEST(veyBuilders, MakeBoxWritesEightVerticesAndThirtySixOffsetIndices)
{
    veyMeshVertex vertices[12];
    std::memset(vertices, 0, sizeof(vertices));
    WORD indices[40];
    for (WORD& i : indices)
        i = 0xEEEE;
    const D3DXVECTOR3 centre(10, 20, 30);
    // Writing starts at vertex 2 and index 3, so an ignored offset shows. Size 4 applies to both x
    // and z and size 6 to y: x is 10 ± 2, y is 20 ± 3 and z is 30 ± 2.
    EXPECT_EQ(MakeBox(vertices, 2, indices, 3, 4.0f, 6.0f, centre), 3);

    // The eight corners are shared between faces, so each normal points diagonally outwards. The
    // components are exactly 0.575, slightly less than a unit vector would have.
    struct Row {
        float x, y, z, nx, ny, nz, u, v;
    } rows[8] = {
        {8, 23, 32, -0.575f, 0.575f, 0.575f, 1, 0},   {12, 23, 32, 0.575f, 0.575f, 0.575f, 0, 0},
        {8, 17, 32, -0.575f, -0.575f, 0.575f, 1, 1},  {12, 17, 32, 0.575f, -0.575f, 0.575f, 0, 1},
        {8, 23, 28, -0.575f, 0.575f, -0.575f, 0, 0},  {12, 23, 28, 0.575f, 0.575f, -0.575f, 1, 0},
        {8, 17, 28, -0.575f, -0.575f, -0.575f, 0, 1}, {12, 17, 28, 0.575f, -0.575f, -0.575f, 1, 1},
    };
    for (int i = 0; i < 8; ++i) {
        const veyMeshVertex& v = vertices[2 + i];
        const Row& e = rows[i];
        EXPECT_EQ(v.x, e.x) << i;
        EXPECT_EQ(v.y, e.y) << i;
        EXPECT_EQ(v.z, e.z) << i;
        EXPECT_EQ(v.nx, e.nx) << i;
        EXPECT_EQ(v.ny, e.ny) << i;
        EXPECT_EQ(v.nz, e.nz) << i;
        EXPECT_EQ(v.u, e.u) << i;
        EXPECT_EQ(v.v, e.v) << i;
    }
    EXPECT_EQ(vertices[0].x, 0.0f);
    EXPECT_EQ(vertices[10].x, 0.0f);

    const WORD order[36] = {1, 0, 3, 2, 3, 0, 0, 4, 2, 6, 2, 4, 4, 5, 6, 7, 6, 5,
                            5, 1, 7, 3, 7, 1, 0, 1, 4, 5, 4, 1, 6, 7, 2, 3, 2, 7};
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(indices[3 + i], order[i] + 2) << i;
    EXPECT_EQ(indices[2], 0xEEEE);
    EXPECT_EQ(indices[39], 0xEEEE);
}

TEST(veyBuilders, FindMinIndex)
{
    const WORD values[] = {7, 3, 9, 1, 5};
    struct Case {
        // The range excludes its end, and the result is the smallest value rather than its
        // position: 0 to 5 gives 1, which sits at position 3. An empty or reversed range gives
        // 0xFFFFFFFF, which no WORD can equal.
        UINT first, end;
        DWORD smallest;
    } cases[] = {{0, 3, 3}, {0, 5, 1}, {2, 3, 9}, {4, 5, 5}, {0, 0, 0xFFFFFFFF}, {3, 2, 0xFFFFFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(FindMinIndex(values, c.first, c.end), c.smallest) << c.first << ".." << c.end;
}

TEST(veyBuilders, Lights)
{
    // About 1/255. The comparisons are exact, so the builders must multiply by this same float;
    // dividing by 255 could differ in the last bit.
    const float step = 0.003921569f;
    // The components are alpha, red, green and blue.
    const veyColor color(255, 255, 51, 0);
    const D3DXVECTOR3 position(1, 2, 3), direction(0, -1, 0);

    D3DLIGHT9 light;
    // Filling the record with junk first means that the zeros expected below must have been
    // written by the builder.
    std::memset(&light, 0xAB, sizeof(light));
    EXPECT_EQ(MakePointLight(&light, position, color, 0.5f, 100), &light);
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(light.Diffuse.r, 255 * step);
    EXPECT_EQ(light.Diffuse.g, 51 * step);
    EXPECT_EQ(light.Diffuse.b, 0.0f);
    EXPECT_EQ(light.Diffuse.a, 255 * step);
    EXPECT_EQ(light.Specular.r, 0.0f);
    EXPECT_EQ(light.Ambient.a, 0.0f);
    EXPECT_EQ(light.Position.x, 1.0f);
    EXPECT_EQ(light.Position.z, 3.0f);
    EXPECT_EQ(light.Direction.y, 0.0f);
    EXPECT_EQ(light.Range, 100.0f);
    EXPECT_EQ(light.Attenuation0, 0.0f);
    // The factor passed in is the linear term; the constant and quadratic terms stay zero.
    EXPECT_EQ(light.Attenuation1, 0.5f);
    EXPECT_EQ(light.Attenuation2, 0.0f);
    EXPECT_EQ(light.Falloff, 0.0f);
    EXPECT_EQ(light.Theta, 0.0f);

    std::memset(&light, 0xAB, sizeof(light));
    EXPECT_EQ(MakeSpotLight(&light, position, direction, color, 0.25f, 50, 0.3f, 0.6f), &light);
    EXPECT_EQ(light.Type, D3DLIGHT_SPOT);
    EXPECT_EQ(light.Diffuse.g, 51 * step);
    EXPECT_EQ(light.Position.y, 2.0f);
    EXPECT_EQ(light.Direction.y, -1.0f);
    EXPECT_EQ(light.Range, 50.0f);
    EXPECT_EQ(light.Attenuation0, 0.0f);
    EXPECT_EQ(light.Attenuation1, 0.25f);
    EXPECT_EQ(light.Attenuation2, 0.0f);
    EXPECT_EQ(light.Falloff, 1.0f);
    // The inner cone angle is passed before the outer one, and the inner is the smaller.
    EXPECT_EQ(light.Theta, 0.3f);
    EXPECT_EQ(light.Phi, 0.6f);
    EXPECT_EQ(light.Ambient.r, 0.0f);

    std::memset(&light, 0xAB, sizeof(light));
    EXPECT_EQ(MakeDirectionalLight(&light, position, direction, color, 75), &light);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.Diffuse.r, 255 * step);
    EXPECT_EQ(light.Position.x, 1.0f);
    EXPECT_EQ(light.Direction.y, -1.0f);
    EXPECT_EQ(light.Range, 75.0f);
    // There is no attenuation argument here, so the linear term is fixed at 1.
    EXPECT_EQ(light.Attenuation1, 1.0f);
    EXPECT_EQ(light.Attenuation0, 0.0f);
    EXPECT_EQ(light.Falloff, 0.0f);
    EXPECT_EQ(light.Phi, 0.0f);
}

TEST(veyBuilders, MakeMaterialTakesAmbientFirstAndStoresDiffuseFirst)
{
    const float step = 0.003921569f;
    D3DMATERIAL9 material;
    std::memset(&material, 0xAB, sizeof(material));
    // The arguments are ambient, diffuse, emissive and specular. Each gets a different red value,
    // so any two that were swapped would show.
    EXPECT_EQ(MakeMaterial(&material, veyColor(255, 10, 0, 0), veyColor(255, 20, 0, 0), veyColor(255, 30, 0, 0),
                           veyColor(255, 40, 0, 0), 8.0f),
              &material);
    EXPECT_EQ(material.Ambient.r, 10 * step);
    EXPECT_EQ(material.Diffuse.r, 20 * step);
    EXPECT_EQ(material.Emissive.r, 30 * step);
    EXPECT_EQ(material.Specular.r, 40 * step);
    EXPECT_EQ(material.Diffuse.a, 255 * step);
    EXPECT_EQ(material.Power, 8.0f);
    // The record's own order: diffuse, ambient, specular, emissive, power.
    float raw[17];
    // Four floats to a colour put the groups at 0, 4, 8 and 12 and the power at 16.
    std::memcpy(raw, &material, sizeof(raw));
    EXPECT_EQ(raw[0], 20 * step);
    EXPECT_EQ(raw[4], 10 * step);
    EXPECT_EQ(raw[8], 40 * step);
    EXPECT_EQ(raw[12], 30 * step);
    EXPECT_EQ(raw[16], 8.0f);
}

TEST(veyBuilders, VectorToColor)
{
    // The rows fit component * 127 + 128 with the fraction dropped: 0.5 gives 191.5, stored as
    // 0xBF, and -0.5 gives 64.5, stored as 0x40. The components x, y and z go to red, green and
    // blue, with alpha always full.
    struct Case {
        float x, y, z;
        D3DCOLOR color;
    } cases[] = {
        {0, 0, 1, 0xFF8080FF},
        {-1, 0, 0, 0xFF018080},
        {1, 1, 1, 0xFFFFFFFF},
        {0.5f, -0.5f, 0, 0xFFBF4080},
        // Beyond unit length each channel stops at its own byte.
        {2, -2, 0, 0xFFFF0080},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VectorToColor(D3DXVECTOR3(c.x, c.y, c.z)), c.color) << c.x << " " << c.y << " " << c.z;
}
