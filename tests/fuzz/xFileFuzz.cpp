// libFuzzer target for the .x reader (text, binary and compressed forms): any input either fails with a message or gives
// a document whose every index is in range.
#include "platform/d3dx/d3dx9xfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Holds for meshes at the top of the document and inside frames alike. Indices come in threes with
// one material per triangle, so 12 indices need 4 face materials.
void CheckMesh(const XFileMesh& mesh)
{
    Check(mesh.indices.size() % 3 == 0);
    Check(mesh.faceMaterials.size() == mesh.indices.size() / 3);
    for (DWORD index : mesh.indices)
        Check(index < mesh.vertices.size());
    // A mesh without materials may use only index 0; otherwise the index must be below the
    // material count.
    for (DWORD material : mesh.faceMaterials)
        Check(mesh.materials.empty() ? material == 0 : material < mesh.materials.size());
    for (const XFileSkinWeights& skin : mesh.skins) {
        // Vertices and weights are parallel arrays, so unequal lengths would leave a vertex
        // without its weight.
        Check(skin.vertices.size() == skin.weights.size());
        for (DWORD vertex : skin.vertices)
            Check(vertex < mesh.vertices.size());
    }
}

// Recurses through the child frames. Top frames count as depth 1, so the limit bounds this
// recursion too: a frame nested past it aborts before its children are visited.
void CheckFrame(const XFileFrame& frame, int depth)
{
    Check(depth <= kXFileMaxDepth);
    for (const XFileMesh& mesh : frame.meshes)
        CheckMesh(mesh);
    for (const XFileFrame& child : frame.children)
        CheckFrame(child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XFileDocument document;
    std::string error;
    if (!XFileParse(data, size, document, error)) {
        // A refusal must give a reason and leave none of the partly read content in the document's
        // four lists.
        Check(!error.empty());
        Check(document.meshes.empty() && document.frames.empty() && document.animationSets.empty() &&
              document.templates.empty());
        return 0;
    }
    for (const XFileTemplate& declared : document.templates) {
        // An open template must list no restrictions; one that is not open may have them or not.
        Check(!declared.open || declared.restrictions.empty());
        for (size_t m = 0; m < declared.members.size(); ++m) {
            const XFileTemplateMember& member = declared.members[m];
            // Exactly one of the two may be true: an array without dimensions aborts, and so does
            // a plain member that has some.
            Check(member.isArray != member.dimensions.empty());
            for (const XFileTemplateMember::Dimension& dimension : member.dimensions) {
                // A dimension that names no member passes at once. A named one must match a member
                // before position m, so member 0 can name none and member 2 can name only 0 or 1.
                bool earlier = dimension.member.empty();
                for (size_t k = 0; k < m && !earlier; ++k)
                    earlier = declared.members[k].name == dimension.member;
                Check(earlier);
            }
        }
    }
    for (const XFileMesh& mesh : document.meshes)
        CheckMesh(mesh);
    for (const XFileFrame& frame : document.frames)
        CheckFrame(frame, 1);
    // Values without times abort, while times without values are let through.
    for (const XFileAnimationSet& set : document.animationSets)
        for (const XFileAnimation& animation : set.animations)
            for (const XFileKeys& keys : animation.keys)
                Check(!keys.times.empty() || keys.values.empty());
    return 0;
}
