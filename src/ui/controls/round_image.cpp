#include "round_image.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace korvanta {

namespace {
/// Pictures are read at twice the largest size they are drawn at, so they
/// stay sharp at a display scale of 2 without decoding the full file.
constexpr int readSize = 128;
} // namespace

RoundImage::RoundImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundImage::setSource(const QUrl &source)
{
    if (source == _source)
        return;
    _source = source;
    const bool wasReady = ready();
    _image = QImage();
    if (source.isLocalFile()) {
        QImageReader reader(source.toLocalFile());
        reader.setScaledSize(QSize(readSize, readSize));
        _image = reader.read();
    }
    emit sourceChanged();
    if (ready() != wasReady)
        emit readyChanged();
    update();
}

void RoundImage::paint(QPainter *painter)
{
    if (_image.isNull())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(boundingRect());
    painter->setClipPath(circle);
    painter->drawImage(boundingRect(), _image);
}

} // namespace korvanta
