/*
 * Checks the poses, draw calls and refusals of a dynamic mesh against a clock that the tests move
 * by hand. Small bone trees are laid over one shared quad and imported, and results are read back
 * from the mesh's own tree through GetRoot. The animation tests alternate Advance and Animate: the
 * first moves the fixture's counter, which feeds the engine's timer, and the second poses the
 * bones for that time. Animate returns the number of bones it posed, or zero when it is called too
 * soon after the last update, so the gaps between calls matter as much as the values.
 */
#include "vey/graphics/veyDynamicMesh.h"

#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VEY;
using VEY::Test::RecordingEngine;

namespace {

// A unit square in the plane z = 0: position, then a normal along -z, then texture coordinates.
// The v coordinate runs against y, 1 at y = 0 and 0 at y = 1.
const veyMeshVertex kQuad[4] = {
    {0, 0, 0, 0, 0, -1, 0, 1},
    {1, 0, 0, 0, 0, -1, 1, 1},
    {0, 1, 0, 0, 0, -1, 0, 0},
    {1, 1, 0, 0, 0, -1, 1, 0},
};
// The two triangles share the edge from vertex 1 to vertex 2. The second uses only vertices 1 to
// 3, which lets a bone draw it alone with a vertex range that starts at 1.
const WORD kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

veyKeyframe Key(D3DXQUATERNION rotation, D3DXVECTOR3 translation, float scale)
{
    veyKeyframe k;
    k.rotation = rotation;
    k.translation = translation;
    k.scale = scale;
    return k;
}

// Quaternions are given as x, y, z, w, so no rotation has its 1 in the last place.
const D3DXQUATERNION kIdentity(0, 0, 0, 1);

// A bone drawing the whole quad.
void MakeDrawn(veyBone& bone, const char* name, std::vector<veyKeyframe> keyframes)
{
    bone.name = name;
    // These counts cover all of kQuad and kQuadIndices. The start offsets stay at the bone's
    // defaults, and tests that need a part of the quad change them afterwards.
    bone.faceCount = 2;
    bone.vertexCount = 4;
    bone.keyframes = std::move(keyframes);
}

D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    // The vector is taken as a point with w = 1, so the matrix's translation applies as well as
    // its turn and scale.
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

class DynamicMeshTest : public ::testing::Test {
protected:
    DynamicMeshTest()
    {
        // At 1000 ticks a second one tick is one millisecond. The function captures the fixture
        // and reads ticks at each call, so the fixture must outlive the engine; it does, because
        // it owns it.
        r.engine.timer = veyTimer(1000, [this] { return ticks; });
    }

    // The engine clock moves on by whole milliseconds.
    void Advance(LONGLONG milliseconds)
    {
        ticks += milliseconds;
        // A new tick count reaches the engine's time only through Update, so changing ticks alone
        // would leave Now where it was.
        r.engine.timer.Update();
    }
    DWORD Now() { return r.engine.GetTimer().GetMilliseconds(); }

    bool Import(veyDynamicMesh& mesh, const veyBone& root, DWORD keyframes, std::vector<veyAnimation> animations)
    {
        // The mesh gets the four vertices and six indices of the quad and no materials. The
        // keyframes argument is the count per bone and must match what the test gave its bones,
        // since animations refer to keyframes by index.
        return mesh.ImportFromMemory(4, kQuad, 6, kQuadIndices, 0, nullptr, keyframes, &root,
                                     (DWORD)animations.size(), animations.data());
    }

    LONGLONG ticks = 0;
    RecordingEngine r;
};

veyAnimation Animation(DWORD from, DWORD to, DWORD duration, DWORD next)
{
    veyAnimation a;
    a.from = from;
    a.to = to;
    // The duration is in milliseconds. The next field is the index of the animation that follows,
    // and an animation that names itself loops.
    a.duration = duration;
    a.next = next;
    return a;
}

} // namespace

TEST_F(DynamicMeshTest, KeyframesBlendByTheClock)
{
    const float half = std::sqrt(0.5f);
    veyBone root;
    // A z and w of sqrt(0.5) are the sine and cosine of 45 degrees, so the second keyframe is a
    // quarter turn about z.
    MakeDrawn(root, "root", {Key(kIdentity, {0, 0, 0}, 1.0f), Key({0, 0, half, half}, {2, 4, 6}, 2.0f)});
    veyDynamicMesh mesh(&r.engine);
    ASSERT_TRUE(Import(mesh, root, 2, {Animation(0, 1, 1000, 0)}));

    Advance(2);
    // The first update starts animation 0's successor at once.
    ASSERT_EQ(mesh.Animate(nullptr), 1u);
    EXPECT_EQ(mesh.GetCurrentAnimation(), 0u);

    // Hand values: translation and scale by straight lines, the turn about z by half angles
    // sin and cos of 11.25, 22.5 and 45 degrees.
    struct Case {
        LONGLONG advance;
        D3DXVECTOR3 translation;
        float scale;
        float sinHalf, cosHalf;
    } cases[] = {
        {250, {0.5f, 1.0f, 1.5f}, 1.25f, 0.19509032f, 0.98078528f},
        {250, {1.0f, 2.0f, 3.0f}, 1.5f, 0.38268343f, 0.92387953f},
        {500, {2.0f, 4.0f, 6.0f}, 2.0f, 0.70710678f, 0.70710678f},
    };
    for (const Case& c : cases) {
        Advance(c.advance);
        ASSERT_EQ(mesh.Animate(nullptr), 1u);
        const veyBone* bone = mesh.GetRoot();
        ExpectNear(bone->currentTranslation, c.translation, "translation");
        EXPECT_NEAR(bone->currentRotation.z, c.sinHalf, 1e-5f);
        EXPECT_NEAR(bone->currentRotation.w, c.cosHalf, 1e-5f);
        // (1, 0, 0) is scaled, turned by twice the half angle, then moved.
        const float angle = 2.0f * std::atan2(c.sinHalf, c.cosHalf);
        // At the middle step the scale is 1.5 and the angle 45 degrees, so (1, 0, 0) goes to about
        // (1.061, 1.061, 0) and, after the move by (1, 2, 3), to (2.061, 3.061, 3). Another order
        // of scale, turn and move would give a different point.
        ExpectNear(Apply(bone->combinedMatrix, {1, 0, 0}),
                   D3DXVECTOR3(c.scale * std::cos(angle), c.scale * std::sin(angle), 0) + c.translation, "vertex");
    }
}

// Two keyframes with the same scale leave nothing to blend, yet that scale must still reach the
// matrix. Halfway through, (1, 1, 1) has to land on (2, 2, 2), not stay where it was.
TEST_F(DynamicMeshTest, EqualScalesAreKept)
{
    veyBone root;
    MakeDrawn(root, "root", {Key(kIdentity, {0, 0, 0}, 2.0f), Key(kIdentity, {0, 0, 0}, 2.0f)});
    veyDynamicMesh mesh(&r.engine);
    ASSERT_TRUE(Import(mesh, root, 2, {Animation(0, 1, 100, 0)}));
    Advance(2);
    mesh.Animate(nullptr);
    Advance(50);
    mesh.Animate(nullptr);
    ExpectNear(Apply(mesh.GetRoot()->combinedMatrix, {1, 1, 1}), {2, 2, 2}, "scaled");
}

TEST_F(DynamicMeshTest, RotationTurnsAboutThePivot)
{
    const float q = 0.7071068f;
    veyBone root;
    MakeDrawn(root, "root", {Key({0, 0, q, q}, {0, 0, 0}, 1.0f)});
    root.pivot = D3DXVECTOR3(0, 1, 0);
    veyBone* child = root.AddChild();
    MakeDrawn(*child, "child", {Key({0, 0, q, q}, {0, 0, 0}, 1.0f)});
    child->pivot = D3DXVECTOR3(1, 1, 0);
    veyDynamicMesh mesh(&r.engine);
    // With one keyframe the animation runs from 0 to 0, so the pose is the same at any time and
    // only the pivots decide the result.
    ASSERT_TRUE(Import(mesh, root, 1, {Animation(0, 0, 100, 0)}));
    Advance(2);
    ASSERT_EQ(mesh.Animate(nullptr), 2u);
    // Relative to the pivot (0, 1, 0) the point is (1, 0, 0). A quarter turn makes that (0, 1, 0),
    // and adding the pivot back gives (0, 2, 0).
    ExpectNear(Apply(mesh.GetRoot()->combinedMatrix, {1, 1, 0}), {0, 2, 0}, "root");
    // The child's pivot has moved with the root to (0, 2, 0), and the child turns a second
    // quarter about it: (2, 1, 0) goes to (0, 3, 0), then to (-1, 2, 0).
    ExpectNear(Apply(mesh.GetRoot()->children[0]->combinedMatrix, {2, 1, 0}), {-1, 2, 0}, "child");

    // A world matrix given to Animate moves the model and its pivots first.
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 10, 0, 0);
    // The mesh has to be past its minimum gap between updates, or Animate would return 0 and keep
    // the matrices made without the world matrix.
    Advance(20);
    ASSERT_EQ(mesh.Animate(&world), 2u);
    // The point moves to (11, 1, 0), one unit beside the moved pivot (10, 1, 0), and the quarter
    // turn takes it to (10, 2, 0).
    ExpectNear(Apply(mesh.GetRoot()->combinedMatrix, {1, 1, 0}), {10, 2, 0}, "moved root");
}

TEST_F(DynamicMeshTest, PlayAnimationBlendsInThenFollowsTheChain)
{
    veyBone root;
    MakeDrawn(root, "root", {Key(kIdentity, {0, 0, 0}, 1.0f), Key(kIdentity, {10, 0, 0}, 1.0f)});
    veyDynamicMesh mesh(&r.engine);
    ASSERT_TRUE(Import(mesh, root, 2, {Animation(0, 1, 1000, 1), Animation(1, 0, 500, 0)}));

    // Animation 0's successor, 1 (from 10 to 0), plays first; halfway the bone is at 5.
    Advance(2);
    mesh.Animate(nullptr);
    EXPECT_EQ(mesh.GetCurrentAnimation(), 1u);
    Advance(250);
    mesh.Animate(nullptr);
    EXPECT_NEAR(mesh.GetRoot()->currentTranslation.x, 5.0f, 1e-5f);

    // A blend time of zero and an animation index past the end are both ignored: animation 1 goes
    // on playing. Only the valid call below replaces it, and while its blend runs there is no
    // current animation.
    mesh.PlayAnimation(0, 0);
    EXPECT_EQ(mesh.GetCurrentAnimation(), 1u);
    mesh.PlayAnimation(7, 200);
    EXPECT_EQ(mesh.GetCurrentAnimation(), 1u);
    mesh.PlayAnimation(0, 200);
    EXPECT_EQ(mesh.GetCurrentAnimation(), veyDynamicMesh::kNone);

    // Each row is one update, and the advances add up from the moment PlayAnimation was called. A
    // blend of 1 is held for that update, and the successor starts at blend 0 on the next. The 14
    // ms rows are those next updates, as 14 is the shortest whole step that Animate accepts.
    struct Step {
        LONGLONG advance;
        DWORD current;
        float blend;
        float x;
    } steps[] = {
        // From the captured pose (5) to keyframe 0 (0) in 200 ms.
        {100, veyDynamicMesh::kNone, 0.5f, 2.5f},
        {100, veyDynamicMesh::kNone, 1.0f, 0.0f},
        {14, 0, 0.0f, 0.0f},
        {500, 0, 0.5f, 5.0f},
        {500, 0, 1.0f, 10.0f},
        {14, 1, 0.0f, 10.0f},
        {500, 1, 1.0f, 0.0f},
        {14, 0, 0.0f, 0.0f},
        {1000, 0, 1.0f, 10.0f},
    };
    for (const Step& s : steps) {
        Advance(s.advance);
        ASSERT_EQ(mesh.Animate(nullptr), 1u) << Now();
        EXPECT_EQ(mesh.GetCurrentAnimation(), s.current) << Now();
        EXPECT_FLOAT_EQ(mesh.GetBlendFactor(), s.blend) << Now();
        EXPECT_NEAR(mesh.GetRoot()->currentTranslation.x, s.x, 1e-4f) << Now();
    }
}

// Updates happen at 2 and 22 ms. Calls at 27 and 35 ms are refused and the one at 36 ms is
// accepted, so the gap has to be more than 13 ms, not equal to it.
TEST_F(DynamicMeshTest, UpdatesAtMostEveryThirteenMilliseconds)
{
    veyBone root;
    MakeDrawn(root, "root", {Key(kIdentity, {0, 0, 0}, 1.0f), Key(kIdentity, {10, 0, 0}, 1.0f)});
    veyDynamicMesh mesh(&r.engine);
    ASSERT_TRUE(Import(mesh, root, 2, {Animation(0, 1, 100, 0)}));
    Advance(2);
    ASSERT_EQ(mesh.Animate(nullptr), 1u);
    Advance(20);
    ASSERT_EQ(mesh.Animate(nullptr), 1u);
    // This is a copy, because the next accepted update overwrites the matrix in the tree.
    const D3DXMATRIX before = mesh.GetRoot()->combinedMatrix;
    Advance(5);
    EXPECT_EQ(mesh.Animate(nullptr), 0u);
    EXPECT_EQ(mesh.GetRoot()->combinedMatrix, before);
    // Thirteen later is not yet above the next update.
    Advance(8);
    EXPECT_EQ(mesh.Animate(nullptr), 0u);
    Advance(1);
    EXPECT_EQ(mesh.Animate(nullptr), 1u);
    // The bone went from x = 2 at 22 ms to x = 3.4 at 36 ms, so an accepted update has to show in
    // the matrix.
    EXPECT_NE(mesh.GetRoot()->combinedMatrix, before);
}

// A duration of zero gives no time to divide by. Each update must report a blend of exactly 1 and
// show the end keyframe, even though the animation succeeds itself again and again.
TEST_F(DynamicMeshTest, AnimationOfNoLengthEndsAtOnce)
{
    veyBone root;
    MakeDrawn(root, "root", {Key(kIdentity, {0, 0, 0}, 1.0f), Key(kIdentity, {10, 0, 0}, 1.0f)});
    veyDynamicMesh mesh(&r.engine);
    ASSERT_TRUE(Import(mesh, root, 2, {Animation(0, 1, 0, 0)}));
    for (int i = 0; i < 3; ++i) {
        Advance(20);
        ASSERT_EQ(mesh.Animate(nullptr), 1u);
        EXPECT_EQ(mesh.GetBlendFactor(), 1.0f);
        EXPECT_EQ(mesh.GetRoot()->currentTranslation.x, 10.0f);
    }
}

TEST_F(DynamicMeshTest, RenderDrawsBonesWithVerticesAndVisitsTheirChildren)
{
    veyBone root;
    root.name = "hidden";
    root.keyframes = {veyKeyframe()};
    veyBone* child = root.AddChild();
    MakeDrawn(*child, "fin", {veyKeyframe()});
    veyBone* twin = root.AddChild();
    MakeDrawn(*twin, "fin", {veyKeyframe()});
    // The twin draws only the second triangle: one face, starting at face 1, over the three
    // vertices from index 1.
    twin->faceCount = 1;
    twin->faceStart = 1;
    twin->vertexCount = 3;
    twin->minIndex = 1;
    veyDynamicMesh mesh(&r.engine);
    ASSERT_TRUE(Import(mesh, root, 1, {Animation(0, 0, 100, 0)}));
    EXPECT_EQ(mesh.GetBoneCount(), 3u);
    // Two bones share the name, and the search gives the first child. The comparison is case
    // sensitive, so "Fin" finds nothing.
    EXPECT_EQ(mesh.FindBone("fin"), mesh.GetRoot()->children[0].get());
    EXPECT_EQ(mesh.FindBone("hidden"), mesh.GetRoot());
    EXPECT_EQ(mesh.FindBone("Fin"), nullptr);

    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    r.Clear();
    // The result is the sum of vertices drawn, 4 for the first child and 3 for its twin. The root
    // draws nothing but its children are still visited.
    EXPECT_EQ(mesh.Render(&world), 7u);
    // The arguments are primitive type, base vertex, lowest index, vertex count, first index and
    // triangle count. The twin's face start of 1 becomes first index 3, at three indices a face.
    EXPECT_EQ(r.Formatted({"DrawIndexedPrimitive"}),
              (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)",
                                        "DrawIndexedPrimitive(4, 0, 1, 3, 3, 1)"}));
    // Before any update the bones are drawn as stored: the world matrix alone.
    auto transforms = r.Calls("SetTransform");
    ASSERT_FALSE(transforms.empty());
    D3DXMATRIX set;
    std::memcpy(&set, transforms.back().data.data(), sizeof(set));
    EXPECT_EQ(set, world);
}

TEST_F(DynamicMeshTest, EmptyMeshAndBadTreesDoNothing)
{
    veyDynamicMesh mesh(&r.engine);
    Advance(20);
    EXPECT_EQ(mesh.Animate(nullptr), 0u);
    EXPECT_EQ(mesh.Render(nullptr), 0u);
    mesh.PlayAnimation(0, 100);
    EXPECT_EQ(mesh.GetCurrentAnimation(), 0u);

    // Each row breaks one rule and leaves the rest valid. With faceStart 1 the bone's two
    // triangles would need nine indices where there are six; with vertexStart 1, index 3 would
    // reach vertex 4 where the last is 3.
    struct Case {
        const char* what;
        DWORD material, faceStart, vertexStart;
        veyAnimation animation;
        DWORD materials;
    } cases[] = {
        {"bone material past the array", 1, 0, 0, Animation(0, 0, 10, 0), 1},
        {"bone triangles past the indices", 0xFFFFFFFF, 1, 0, Animation(0, 0, 10, 0), 0},
        {"bone indices past the vertices", 0xFFFFFFFF, 0, 1, Animation(0, 0, 10, 0), 0},
        {"animation from a keyframe past the bones'", 0xFFFFFFFF, 0, 0, Animation(1, 0, 10, 0), 0},
        {"animation to a keyframe past the bones'", 0xFFFFFFFF, 0, 0, Animation(0, 1, 10, 0), 0},
        {"animation followed by one that is not there", 0xFFFFFFFF, 0, 0, Animation(0, 0, 10, 1), 0},
    };
    veyMaterial material;
    for (const Case& c : cases) {
        veyBone root;
        MakeDrawn(root, "root", {veyKeyframe()});
        root.material = c.material;
        root.faceStart = c.faceStart;
        root.vertexStart = c.vertexStart;
        EXPECT_FALSE(mesh.ImportFromMemory(4, kQuad, 6, kQuadIndices, c.materials, &material, 1, &root, 1,
                                           &c.animation))
            << c.what;
        // One mesh serves all rows, so a refused import must leave it empty with no root, or its
        // remains would be seen by the next row.
        EXPECT_TRUE(mesh.IsEmpty()) << c.what;
        EXPECT_EQ(mesh.GetRoot(), nullptr) << c.what;
        EXPECT_EQ(mesh.FindBone("root"), nullptr) << c.what;
    }

    // A tree deeper than a file may hold.
    veyBone deep;
    deep.keyframes = {veyKeyframe()};
    veyBone* tip = &deep;
    // The loop adds kMaxBoneDepth bones below the root, which makes one level more than that
    // limit. Every bone has the one keyframe the import is told of, so depth is the only reason to
    // refuse.
    for (DWORD i = 0; i < veyDynamicMesh::kMaxBoneDepth; ++i) {
        tip = tip->AddChild();
        tip->keyframes = {veyKeyframe()};
    }
    veyAnimation loop = Animation(0, 0, 10, 0);
    EXPECT_FALSE(mesh.ImportFromMemory(4, kQuad, 6, kQuadIndices, 0, nullptr, 1, &deep, 1, &loop));
    EXPECT_TRUE(mesh.IsEmpty());
}
