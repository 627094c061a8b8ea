#include "pointer_image.h"

#include <QHash>
#include <QImage>
#include <memory>

#include "pm/driver.h"

namespace pmqt {

namespace {

struct Converted {
    // Not held: a destroyed pointer's entry expires with its images, so the
    // cache keeps only live pointers (dialog icons are loaded anew, under a
    // new handle, each time a dialog opens).
    std::weak_ptr<const pm::driver::PointerImage> source;
    QPixmap pixmap;
};

// Keyed by handle and size; a handle used again for another pointer gives
// another source image, which is converted anew.
QHash<quint64, Converted>& Cache() {
    static QHash<quint64, Converted> cache;
    return cache;
}

// Drops the entries of destroyed pointers.
void DropExpired() {
    Cache().removeIf([](const auto& entry) { return entry.value().source.expired(); });
}

QImage ToImage(const pm::driver::PointerImage& src) {
    if (src.width <= 0 || src.height <= 0 ||
        src.argb.size() < static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height)) {
        return QImage();
    }
    QImage image(src.width, src.height, QImage::Format_ARGB32);
    for (int y = 0; y < src.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < src.width; ++x) {
            line[x] = src.argb[static_cast<std::size_t>(y) * src.width + x];
        }
    }
    return image;
}

}  // namespace

QPixmap PointerPixmap(HPOINTER hptr, int size) {
    if (!hptr || size <= 0) {
        return QPixmap();
    }
    auto image = pm::driver::QueryPointerImage(hptr, size);
    if (!image) {
        return QPixmap();
    }
    const quint64 key = (static_cast<quint64>(hptr) << 16) | static_cast<quint64>(size & 0xFFFF);
    auto it = Cache().find(key);
    // An entry that has not expired names a live image, so its address is
    // that image's alone.
    if (it != Cache().end() && it->source.lock() == image) {
        return it->pixmap;
    }
    QImage qimage = ToImage(*image);
    if (qimage.isNull()) {
        return QPixmap();
    }
    if (qimage.width() != size || qimage.height() != size) {
        qimage = qimage.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(qimage);
    DropExpired();
    Cache().insert(key, Converted{image, pixmap});
    return pixmap;
}

QIcon PointerIcon(HPOINTER hptr) {
    QIcon icon;
    const pm::driver::PointerImage* last = nullptr;
    for (int size : {16, 32, 40, 64}) {
        auto image = pm::driver::QueryPointerImage(hptr, size);
        if (!image || image.get() == last) {
            continue;
        }
        last = image.get();
        QImage qimage = ToImage(*image);
        if (!qimage.isNull()) {
            icon.addPixmap(QPixmap::fromImage(qimage));
        }
    }
    return icon;
}

void ClearPointerImages() { Cache().clear(); }

int ConvertedPointerImageCount() {
    DropExpired();
    return static_cast<int>(Cache().size());
}

}  // namespace pmqt
