#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvanta {

/// A picture from a local file, drawn cropped to fill the item and clipped
/// to a circle. Painted on the CPU, so a small round picture costs no
/// off-screen layers or shader programs on the first frame.
class RoundImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    /// True once the picture has been read; false for no source or an
    /// unreadable file.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit RoundImage(QQuickItem *parent = nullptr);

    QUrl source() const { return _source; }
    void setSource(const QUrl &source);
    bool ready() const { return !_image.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void readyChanged();

private:
    QUrl _source;
    QImage _image;
};

} // namespace korvanta
