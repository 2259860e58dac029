#include "player/app/screen_picture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QWidget>

#include "player/base/seams.h"
#include "player/live_sound/audio_pass_through.h"

std::string windowPictureJpeg(QWidget& window, int maxWidth) {
    QImage picture;
    // grab() renders the widgets as their paint events draw the screen: the
    // surface's own video frame or slide, not what an X server would read
    // back, which is black wherever a video overlay plays.
    if (runOnMainThread([&] { picture = window.grab().toImage(); }) != 0 || picture.isNull()) return {};
    if (picture.width() > maxWidth) picture = picture.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32))) return {};
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool liveSoundState(AudioPassThrough& audio, std::string& device) {
    bool on = false;
    runOnMainThread([&] {
        on = audio.isPassingSoundThrough();
        device = audio.captureDeviceName();
    });
    return on;
}
