/*
 * Blurs only the alpha channel of an image, in place, with a box filter. It runs three rounds of a
 * horizontal pass and then a vertical pass, which together come close to a Gaussian blur, and each
 * pass costs the same at any radius.
 */
#include "UI/Kit/AlphaBlur.h"

#include <algorithm>
#include <vector>

namespace velquist {

void boxBlurAlpha(QImage& image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width(), h = image.height();
    // One detach and one pointer for the whole blur: asking the image for each pixel's line costs
    // more than the blur itself.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    std::vector<int> line(std::size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto alphaAt = [&](int i) -> uchar& {
                const int x = horizontal ? i : o, y = horizontal ? o : i;
                // Assumes four bytes per pixel, with alpha in the fourth.
                return bits[qsizetype(y) * stride + x * 4 + 3];
            };
            // The line is copied first because the pass overwrites alpha while its sliding window
            // still needs the original values.
            for (int i = 0; i < inner; ++i)
                line[std::size_t(i)] = alphaAt(i);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < inner) ? line[std::size_t(i)] : 0;
            for (int i = 0; i < inner; ++i) {
                alphaAt(i) = uchar(sum / (2 * radius + 1));
                const int leaving = i - radius, entering = i + radius + 1;
                if (leaving >= 0)
                    sum -= line[std::size_t(leaving)];
                if (entering < inner)
                    sum += line[std::size_t(entering)];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

} // namespace velquist
