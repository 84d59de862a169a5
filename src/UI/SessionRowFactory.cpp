#include "UI/SessionRowFactory.h"

#include "UI/RowHeight.h"

#include <algorithm>

namespace velquist {
namespace {

// Enough for the shapes of every card in view and of the cards that change around them.
constexpr std::size_t kKnownShapes = 64;

} // namespace

SessionRowFactory::SessionRowFactory(SessionRowContext context) : m_context(std::move(context)) {}

SessionRowFactory::~SessionRowFactory() = default;

QWidget* SessionRowFactory::makeRow(const SessionCard& card)
{
    return new SessionRow(card, m_context);
}

void SessionRowFactory::updateRow(QWidget* row, const SessionCard& card)
{
    if (auto* sessionRow = qobject_cast<SessionRow*>(row))
        sessionRow->setCard(card);
}

void SessionRowFactory::setRowPanelVisible(QWidget* row, bool visible)
{
    if (auto* sessionRow = qobject_cast<SessionRow*>(row))
        sessionRow->setPanelVisible(visible);
}

int SessionRowFactory::measure(const SessionCard& card, int width)
{
    SessionRow::Shape shape = SessionRow::shapeOf(card);
    const auto found = std::find_if(m_known.begin(), m_known.end(), [&](const Known& known) {
        return known.width == width && known.shape == shape;
    });
    if (found != m_known.end()) {
        Known known = std::move(*found);
        m_known.erase(found);
        m_known.push_front(std::move(known));
        return m_known.front().height;
    }
    // A row never shown lays out as one in the list does: its fonts and sizes are its own.
    if (!m_measurer) {
        m_measurer = std::make_unique<SessionRow>(card, m_context);
        m_measurer->setPanelVisible(false);
        m_measurer->setPressable(false);
    } else {
        m_measurer->setCard(card);
    }
    ++m_layouts;
    const int height = rowHeight(*m_measurer, width);
    m_known.push_front({std::move(shape), width, height});
    if (m_known.size() > kKnownShapes)
        m_known.pop_back();
    return height;
}

bool SessionRowFactory::holdsInput(const QWidget* row) const
{
    const auto* sessionRow = qobject_cast<const SessionRow*>(row);
    return sessionRow && sessionRow->holdsInput();
}

} // namespace velquist
