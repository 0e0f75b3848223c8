// The game scene's set-up (textures, caustic frames, meshes, sounds, as the loader thread
// runs it on the OpenGL device) against plainly reading and decoding the same files: the
// images with libpng and a plain Targa loop, the meshes with Assimp, the sounds with
// libsndfile. Rounds alternate; each set-up round starts a fresh game so that nothing is
// cached from the last. The ratio is decode time / set-up time (higher is better).
#include "chompa/ChompaStartup.h"
#include "chompa/Game.h"
#include "chompa/GameScene.h"

#include "tests/support/veyTestSupport.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Each round decodes the whole file set and starts a complete game, so the running time grows
// directly with this number.
constexpr int kRounds = 5;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The scene with its Init timed on the loader thread.
class TimedScene : public GameScene {
public:
    // The scene keeps a reference to the caller's variable, which therefore has to outlive the
    // scene.
    TimedScene(VEY::veyEngine* engine, double& seconds) : GameScene(engine), seconds(seconds) {}
    HRESULT Init() override
    {
        // Only the base class's Init lies between the two clock readings; starting the game and
        // switching scenes are left out. The time is stored before Init returns, and also when
        // Init fails.
        auto start = Clock::now();
        HRESULT result = GameScene::Init();
        seconds = Seconds(start, Clock::now());
        return result;
    }

private:
    double& seconds;
};

// One game started, its scene loaded, and the game ended; the scene's Init time, or < 0.
double SetUpRound()
{
    // Declared before the game so that it is destroyed after it: a loader thread still busy when
    // the wait below gives up has a valid variable to write to. It stays at -1 if Init never
    // finishes.
    double seconds = -1.0;
    auto game = std::make_unique<Game>();
    VEY::veyInitParams params;
    FillGameInitParams(params, nullptr);
    if (FAILED(game->Startup(params)))
        return -1.0;
    game->SetNextScene(new TimedScene(game.get(), seconds));
    if (!game->SwitchScene())
        return -1.0;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    // The wait ends when the scene is loaded, when the game quits or after 30 seconds, and the
    // return line tells these apart. Polling each millisecond does not blur the result, as the
    // time is taken inside Init.
    while (!game->IsSceneLoaded() && !game->IsQuitting() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return game->IsSceneLoaded() ? seconds : -1.0;
}

// A file that cannot be opened gives an empty vector and no error of its own; the decoders then
// report 0 for it.
std::vector<unsigned char> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t DecodePng(const std::vector<unsigned char>& bytes)
{
    png_image image{};
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return 0;
    // Must come between the two calls: the first fills in the file's own format, and changing it
    // here makes the second convert. PNG_IMAGE_SIZE also depends on it, so a 256 x 256 picture
    // needs 262144 bytes.
    image.format = PNG_FORMAT_BGRA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return 0;
    return pixels.size();
}

// The uncompressed 24- and 32-bit Targa files the asset generator writes.
size_t DecodeTga(const std::vector<unsigned char>& bytes)
{
    // A Targa header has 18 bytes, and type 2 is uncompressed true colour.
    if (bytes.size() < 18 || bytes[2] != 2)
        return 0;
    // Width and height are little-endian: bytes 0x00, 0x01 make 256. A depth of 32 bits gives 4
    // bytes per pixel.
    size_t w = bytes[12] | (bytes[13] << 8), h = bytes[14] | (bytes[15] << 8), bpp = bytes[16] / 8;
    // Byte 0 is the length of an optional identification field between the header and the pixels.
    const unsigned char* p = bytes.data() + 18 + bytes[0];
    // The loop below reads w * h * bpp bytes without further checks, so a shorter file is turned
    // away here. Extra bytes at the end are allowed.
    if (bytes.size() < 18 + bytes[0] + w * h * bpp)
        return 0;
    std::vector<uint32_t> pixels(w * h);
    // The first row in the file becomes the last in memory: with h = 4, row 0 goes to row 3.
    // Pixels without an alpha byte become opaque.
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x, p += bpp)
            pixels[(h - 1 - y) * w + x] =
                (bpp == 4 ? (uint32_t)p[3] << 24 : 0xFF000000u) | (p[2] << 16) | (p[1] << 8) | p[0];
    return pixels.size() * 4;
}

size_t DecodeMesh(const std::vector<unsigned char>& bytes)
{
    // The data has no file name for Assimp to go by, so "x" is passed as the format hint.
    const aiScene* scene = aiImportFileFromMemory((const char*)bytes.data(), (unsigned)bytes.size(),
                                                  aiProcess_Triangulate, "x");
    if (!scene)
        return 0;
    size_t vertices = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        vertices += scene->mMeshes[i]->mNumVertices;
    // Assimp owns the scene, so the vertices are counted before it is released.
    aiReleaseImport(scene);
    return vertices;
}

// The read position behind the libsndfile callbacks. The bytes are borrowed, and the position
// stays between 0 and their size, which MemoryRead depends on.
struct Memory {
    const std::vector<unsigned char>* bytes;
    sf_count_t at;
};

sf_count_t MemoryLength(void* data)
{
    return (sf_count_t)((Memory*)data)->bytes->size();
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* data)
{
    Memory* m = (Memory*)data;
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : (sf_count_t)m->bytes->size();
    // Clamps the target to the data: in 100 bytes, moving 20 on from 90 stops at 100, and moving
    // back past the start stops at 0.
    m->at = std::min<sf_count_t>(std::max<sf_count_t>(base + offset, 0), (sf_count_t)m->bytes->size());
    return m->at;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* data)
{
    Memory* m = (Memory*)data;
    // Near the end only the rest is delivered: a request for 64 at position 90 of 100 copies 10,
    // and the next one copies 0, which libsndfile takes as the end.
    count = std::min(count, (sf_count_t)m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, (size_t)count);
    m->at += count;
    return count;
}

sf_count_t MemoryTell(void* data)
{
    return ((Memory*)data)->at;
}

size_t DecodeSound(const std::vector<unsigned char>& bytes)
{
    // The empty slot is the write callback, which a file opened with SFM_READ does not need.
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, nullptr, MemoryTell};
    Memory memory{&bytes, 0};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
        return 0;
    // A frame holds one sample for each channel, so the buffer needs frames times channels. The
    // read call and the returned value count frames.
    std::vector<short> samples((size_t)(info.frames * info.channels));
    sf_count_t read = sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return (size_t)read;
}

// Every file the scene reads: its textures, the caustic frames, the meshes and sounds.
std::vector<fs::path> SceneFiles(const fs::path& base)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(base)) {
        std::string name = entry.path().filename().string(), ext = entry.path().extension().string();
        // rfind with position 0 tests for a prefix, so caust0.tga is taken and a Targa file with
        // any other beginning is not.
        if (ext == ".tex" || ext == ".x" || ext == ".sfx" || (ext == ".tga" && name.rfind("caust", 0) == 0))
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes each round read the files in the same
    // sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// Reads and decodes every file; false when one does not decode.
bool DecodeRound(const std::vector<fs::path>& files, double& seconds)
{
    auto start = Clock::now();
    for (const fs::path& path : files) {
        std::vector<unsigned char> bytes = ReadAll(path);
        std::string ext = path.extension().string();
        // The last branch handles .tex files as PNG. A new extension in SceneFiles needs a branch
        // here too, or it ends up in the PNG decoder.
        size_t got = ext == ".x"     ? DecodeMesh(bytes)
                     : ext == ".sfx" ? DecodeSound(bytes)
                     : ext == ".tga" ? DecodeTga(bytes)
                                     : DecodePng(bytes);
        // Every decoder reports failure as 0, so a file that decodes to nothing also ends the
        // round, and the caller's time is left unset.
        if (got == 0) {
            std::fprintf(stderr, "sceneLoadBench: %s does not decode\n", path.c_str());
            return false;
        }
    }
    seconds = Seconds(start, Clock::now());
    return true;
}

// The build's installation folder, or the asset generator run into a folder of our own.
bool FindAssets(const fs::path& into)
{
    fs::path dist = fs::path(VEY_DIST_FOLDER) / "base";
    // caust0.tga stands for the complete set, both here and after the generator has run.
    if (fs::exists(dist / "caust0.tga")) {
        fs::copy(dist, into, fs::copy_options::recursive);
        return true;
    }
    // The quotes keep paths with spaces whole. Only standard output is discarded, so the
    // generator's error messages still appear.
    std::string command = std::string("'") + VEY_ASSETGEN + "' '" + into.string() + "' >/dev/null";
    return std::system(command.c_str()) == 0 && fs::exists(into / "caust0.tga");
}

} // namespace

int main()
{
    VEY::Test::XvfbServer display(1280, 1024, 20.0);
    if (!display.Started()) {
        std::fprintf(stderr, "sceneLoadBench: Xvfb did not start\n");
        return 1;
    }
    VEY::Test::ScopedTempDir folder;
    unsetenv("VEY_D3D9_DEVICE");
    // Selects OpenAL Soft's null output, so the sounds can be set up on a machine without an audio
    // device. It has to be set before a game starts.
    setenv("ALSOFT_DRIVERS", "null", 1);
    if (!FindAssets("base")) {
        std::fprintf(stderr, "sceneLoadBench: no generated assets in %s and the generator failed\n",
                     VEY_DIST_FOLDER);
        return 1;
    }
    VEY::Test::WriteFileText("vey.cfg", "[VEY]\nIsSetup=1\nFullScreen=0\nFormat=22\nBackBuffer=22\n"
                                        "[Chompa]\nCheckForUpdate=0\nName=Bench\nDetail=1\n");
    const std::vector<fs::path> files = SceneFiles("base");
    double bestSetUp = 1e9, bestDecode = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        double decode = 0.0;
        // Decoding goes first, so the set-up that follows usually finds the files already in the
        // system's cache.
        if (!DecodeRound(files, decode))
            return 1;
        double setUp = SetUpRound();
        if (setUp < 0) {
            std::fprintf(stderr, "sceneLoadBench: the game scene did not load\n");
            return 1;
        }
        bestDecode = std::min(bestDecode, decode);
        bestSetUp = std::min(bestSetUp, setUp);
    }
    std::printf("game scene set-up and plain decoding of its %zu files, best of %d alternating rounds\n",
                files.size(), kRounds);
    std::printf("scene set-up: %8.1f ms\n", bestSetUp * 1000.0);
    std::printf("plain decode: %8.1f ms\n", bestDecode * 1000.0);
    // Both are times, so decoding is on top: 300 ms of decoding against 400 ms of set-up prints
    // 0.750.
    std::printf("ratio: %.3f\n", bestDecode / bestSetUp);
    return 0;
}
