/*
 * Turns a character pack's manifest and sprite sheets into frame images while bounding the work a
 * pack can cause. sheetPath confines each sheet file to the pack's folder. sheetSize and readSheet
 * open only regular files and read the header size before decoding. plan measures every sheet the
 * manifest names against step, frame and byte budgets. loadPack decodes each sheet once, finds the
 * box holding the visible pixels of all frames, and cuts every frame to that shared box so all
 * animations line up.
 */
#include "Characters/CharacterFrames.h"

#include "Shared/FileDescriptor.h"

#include <QFile>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace velquist::CharacterFrames {
namespace fs = std::filesystem;

namespace {

constexpr int kOpaqueAlpha = 11;

bool frameSizeUsable(std::int64_t width, std::int64_t height)
{
    // Both sides must lie in 1..kMaxFrameSide; a zero width would also make the per-sheet frame
    // count divide by zero.
    return width >= 1 && height >= 1 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

// Whether `path` is `folder` or lies beneath it, both already canonical.
bool isInside(const fs::path& path, const fs::path& folder)
{
    // Compares whole components, so /p/ab/x.png is not inside /p/a; path must also have a
    // component beyond folder.
    auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
}

int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, -kMaxSheetSide, kMaxSheetSide));
}

bool withinSheetBounds(const QSize& size)
{
    // The area is multiplied in 64 bits so two large sides cannot overflow before the pixel limit
    // is checked.
    return size.isValid() && size.width() <= kMaxSheetSide && size.height() <= kMaxSheetSide &&
           qint64(size.width()) * size.height() <= kMaxSheetPixels;
}

// A sheet opened for reading only when the descriptor is a regular file: a FIFO or a device put
// in a pack is refused at once rather than waited on. The path is already canonical, so a link
// swapped in since is refused too.
std::unique_ptr<QFile> openRegular(const fs::path& path)
{
    // O_NOFOLLOW refuses a final symlink, O_NONBLOCK keeps a FIFO from blocking the open, and
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!fd)
        return nullptr;
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return nullptr;
    // The file closes it from now on.
    fd.release();
    return file;
}

// The frames a sheet holds, up to `wanted`, each cut to `content`; null where the box falls
// outside the sheet.
std::vector<QImage> cutFrames(const QImage& sheet, std::int64_t wanted, std::int64_t frameWidth,
                              const QRect& content)
{
    std::vector<QImage> frames;
    // Only whole frames are cut; e.g. a 100-pixel-wide sheet with 32-pixel frames gives at most 3
    // even if 5 are asked for.
    const std::int64_t count = std::min<std::int64_t>(sheet.width() / frameWidth, wanted);
    for (std::int64_t i = 0; i < count; ++i) {
        // Frame i is the content box shifted right by i frame widths; clipping keeps a box near
        // the right edge from reading past the sheet.
        const QRect crop = QRect(content.x() + static_cast<int>(i * frameWidth), content.y(), content.width(),
                                 content.height())
                               .intersected(sheet.rect());
        frames.push_back(crop.isEmpty()
                             ? QImage()
                             : sheet.copy(crop).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return frames;
}

// What loading a pack will decode and cut, measured from the manifest and the sheets' headers.
struct Plan
{
    struct Sheet
    {
        fs::path path;
        QSize size;
        // The most frames any step takes from it.
        std::int64_t frames = 0;
    };
    std::vector<Sheet> sheets;
    // Per animation key, per step: the sheet's index (-1 for none) and the frames it plays.
    std::map<std::string, std::vector<std::pair<int, std::int64_t>>> steps;
};

std::variant<Plan, std::string> plan(const NotchCharacter& character)
{
    const CharacterManifest& manifest = character.manifest;
    std::int64_t stepCount = 0;
    for (const auto& [key, animation] : manifest.animations)
        stepCount += static_cast<std::int64_t>(animation.steps.size());
    // The step budget is checked before any file is opened.
    if (stepCount > kMaxPackSteps)
        return std::to_string(stepCount) + " steps, more than " + std::to_string(kMaxPackSteps);

    Plan result;
    const std::int64_t fw = manifest.frameWidth;
    const std::int64_t fh = manifest.frameHeight;
    const bool usable = frameSizeUsable(fw, fh);
    std::map<fs::path, int> indexOf;
    for (const auto& [key, animation] : manifest.animations) {
        auto& planned = result.steps[key];
        for (const AnimationStep& step : animation.steps) {
            int index = -1;
            std::int64_t count = 0;
            // With an unusable frame size no sheet is opened, and every step plans index -1 and
            // zero frames.
            const auto path = usable ? sheetPath(character, step.file) : std::nullopt;
            if (path) {
                if (const auto known = indexOf.find(*path); known != indexOf.end()) {
                    index = known->second;
                } else if (const auto size = sheetSize(*path)) {
                    index = static_cast<int>(result.sheets.size());
                    result.sheets.push_back({*path, *size, 0});
                    indexOf.emplace(*path, index);
                } else {
                    // An unmeasurable sheet is remembered as -1 so later steps naming it do not
                    // reopen it.
                    indexOf.emplace(*path, -1);
                }
            }
            if (index >= 0) {
                Plan::Sheet& sheet = result.sheets[static_cast<std::size_t>(index)];
                // E.g. 10 frames asked of a 96-pixel sheet with 32-pixel frames plays 3; negative
                // counts become 0.
                count = std::clamp<std::int64_t>(step.frames, 0, sheet.size.width() / fw);
                // The sheet keeps the largest count any step takes, since all steps share its
                // frames from the left edge.
                sheet.frames = std::max(sheet.frames, count);
            }
            planned.emplace_back(index, count);
        }
    }

    std::int64_t frames = 0;
    std::int64_t bytes = 0;
    for (const Plan::Sheet& sheet : result.sheets) {
        frames += sheet.frames;
        // Four bytes per pixel for the decoded sheet plus each cut frame; e.g. a 320x32 sheet with
        // 10 frames of 32x32 costs 4*(10240+10240) = 81920.
        bytes += 4 * (std::int64_t(sheet.size.width()) * sheet.size.height() + sheet.frames * fw * fh);
    }
    if (frames > kMaxPackFrames)
        return std::to_string(frames) + " frames, more than " + std::to_string(kMaxPackFrames);
    if (bytes > kMaxPackBytes)
        return std::to_string(bytes / (1024 * 1024)) + " MiB of pixels, more than " +
               std::to_string(kMaxPackBytes / (1024 * 1024)) + " MiB";
    return result;
}

} // namespace

std::optional<fs::path> sheetPath(const NotchCharacter& character, const std::string& file)
{
    const fs::path relative(file);
    if (file.empty() || relative.has_root_path())
        return std::nullopt;
    for (const fs::path& part : relative) {
        if (part == "..")
            return std::nullopt;
    }
    std::error_code error;
    const fs::path folder = fs::canonical(character.directory, error);
    if (error)
        return std::nullopt;
    const fs::path target = fs::canonical(character.directory / relative, error);
    if (error || !isInside(target, folder))
        return std::nullopt;
    return target;
}

std::optional<QSize> sheetSize(const fs::path& path)
{
    // Only the header is read here; nothing is decoded.
    auto file = openRegular(path);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    const QSize size = reader.size();
    if (!withinSheetBounds(size))
        return std::nullopt;
    return size;
}

QImage readSheet(const fs::path& path)
{
    auto file = openRegular(path);
    if (!file)
        return {};
    QImageReader reader(file.get());
    const QSize size = reader.size();
    // A format that cannot say its size before decoding is not trusted with an allocation.
    if (!withinSheetBounds(size))
        return {};
    QImage image = reader.read();
    // An image whose decoded size differs from its header is refused, so the budget measured from
    // headers holds.
    if (image.isNull() || image.size() != size)
        return {};
    // ARGB32 makes each scan line an array of QRgb, which loadPack's alpha scan relies on.
    return image.convertToFormat(QImage::Format_ARGB32);
}

std::optional<std::string> budgetFault(const NotchCharacter& character)
{
    const auto planned = plan(character);
    if (const auto* fault = std::get_if<std::string>(&planned))
        return *fault;
    return std::nullopt;
}

PackFrames loadPack(const NotchCharacter& character)
{
    PackFrames pack;
    const std::int64_t fw = character.manifest.frameWidth;
    const std::int64_t fh = character.manifest.frameHeight;
    // A side below 1 yields no steps, only a content box of the clamped manifest sizes.
    if (fw < 1 || fh < 1) {
        pack.content = QRect(0, 0, clampToInt(fw), clampToInt(fh));
        return pack;
    }
    if (!frameSizeUsable(fw, fh))
        return pack;
    const int width = static_cast<int>(fw);
    const int height = static_cast<int>(fh);
    pack.content = QRect(0, 0, width, height);
    const auto planned = plan(character);
    // A pack over budget gets no frames, only the full frame box as content.
    const Plan* layout = std::get_if<Plan>(&planned);
    if (!layout)
        return pack;

    // Each sheet is decoded once, however many steps name it.
    std::vector<QImage> images;
    images.reserve(layout->sheets.size());
    for (const Plan::Sheet& sheet : layout->sheets) {
        QImage image = readSheet(sheet.path);
        // A sheet replaced since its header was measured is not trusted with the budget.
        images.push_back(image.size() == sheet.size ? std::move(image) : QImage());
    }

    // The box starts inverted; if no pixel reaches the alpha threshold it stays so, and the full
    // frame box set above is kept.
    int minX = width, maxX = -1, minY = height, maxY = -1;
    for (std::size_t index = 0; index < images.size(); ++index) {
        const QImage& sheet = images[index];
        if (sheet.isNull())
            continue;
        const std::int64_t count =
            std::min<std::int64_t>(sheet.width() / width, layout->sheets[index].frames);
        const int rows = std::min(height, sheet.height());
        for (std::int64_t f = 0; f < count; ++f) {
            for (int y = 0; y < rows; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(sheet.constScanLine(y));
                for (int x = 0; x < width; ++x) {
                    // Pixel x of frame f sits at column f*width+x of the row; pixels below the
                    // alpha threshold are not content.
                    if (qAlpha(line[f * width + x]) < kOpaqueAlpha)
                        continue;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        }
    }
    if (minX <= maxX && minY <= maxY)
        pack.content = QRect(minX, minY, maxX - minX + 1, maxY - minY + 1);

    // A frame whose box falls outside its sheet stays null here so that every step counts its
    // frames from the sheet's left edge.
    std::vector<std::vector<QImage>> cut(images.size());
    for (std::size_t index = 0; index < images.size(); ++index) {
        if (images[index].isNull())
            continue;
        cut[index] = cutFrames(images[index], layout->sheets[index].frames, fw, pack.content);
        // Releasing each decoded sheet once cut leaves only the frames in memory.
        images[index] = QImage();
    }
    for (const auto& [key, steps] : layout->steps) {
        auto& played = pack.steps[key];
        for (const auto& [index, count] : steps) {
            std::vector<QImage> frames;
            if (index >= 0) {
                const auto& available = cut[static_cast<std::size_t>(index)];
                // A step takes the first count frames of its sheet and skips null ones, so it may
                // play fewer.
                const auto end = std::min<std::size_t>(available.size(), static_cast<std::size_t>(count));
                for (std::size_t f = 0; f < end; ++f) {
                    if (!available[f].isNull())
                        frames.push_back(available[f]);
                }
            }
            played.push_back(std::move(frames));
        }
    }
    return pack;
}

QRect contentBox(const NotchCharacter& character)
{
    // Decodes the whole pack to return just its box.
    return loadPack(character).content;
}

std::vector<QImage> load(const AnimationStep& step, const NotchCharacter& character, const QRect& content)
{
    const auto path = sheetPath(character, step.file);
    if (!path)
        return {};
    const std::int64_t fw = character.manifest.frameWidth;
    if (fw <= 0 || !frameSizeUsable(fw, character.manifest.frameHeight))
        return {};
    const QImage sheet = readSheet(*path);
    if (sheet.isNull())
        return {};
    std::vector<QImage> frames = cutFrames(sheet, step.frames, fw, content);
    // Frames lying off the sheet are dropped, so the returned frames shift left in order.
    std::erase_if(frames, [](const QImage& frame) { return frame.isNull(); });
    return frames;
}

} // namespace velquist::CharacterFrames
