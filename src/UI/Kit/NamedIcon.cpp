/*
 * Wraps an icon's pictures in an icon engine that also answers with a theme icon name. Drawing,
 * pixmaps and sizes all pass straight through to the wrapped icon, so the only difference a host
 * sees is the name.
 */
#include "UI/Kit/NamedIcon.h"

#include <QIconEngine>
#include <QPainter>

namespace velquist::NamedIcon {

namespace {

class NamedIconEngine final : public QIconEngine
{
  public:
    NamedIconEngine(QString name, QIcon pictures) : m_name(std::move(name)), m_pictures(std::move(pictures))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        m_pictures.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_pictures.pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return m_pictures.pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_pictures.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_pictures.availableSizes(mode, state);
    }
    QString iconName() override { return m_name; }
    bool isNull() override { return m_pictures.isNull(); }
    // The key names this kind of engine. Every wrapped icon reports the same key, whatever name it
    // carries.
    QString key() const override { return QStringLiteral("velquist-named"); }
    // Each copy of the icon gets its own engine, holding the same name and pictures.
    QIconEngine* clone() const override { return new NamedIconEngine(m_name, m_pictures); }

  private:
    const QString m_name;
    const QIcon m_pictures;
};

} // namespace

QIcon make(const QString& themeName, const QIcon& pictures)
{
    // An empty name leaves nothing to add. Null pictures are returned as they are, so the result
    // stays a null icon rather than becoming an engine with nothing to draw.
    if (themeName.isEmpty() || pictures.isNull())
        return pictures;
    return QIcon(new NamedIconEngine(themeName, pictures));
}

} // namespace velquist::NamedIcon
