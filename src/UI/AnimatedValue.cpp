/*
 * Animates one value toward a target on the panel's motion curve, stepped by an EasedRun on the
 * view ticker. `changed` is emitted only when the value actually moves. Immediate mode and
 * `jumpTo` bypass the run.
 */
#include "UI/AnimatedValue.h"

#include "UI/NotchMotion.h"

namespace velquist {

AnimatedValue::AnimatedValue(ViewTicker& ticker, qreal initial, QObject* parent)
    : QObject(parent), m_run(ticker), m_value(initial), m_target(initial)
{
}

void AnimatedValue::animateTo(qreal target)
{
    // Adding 1 lets qFuzzyCompare judge values at or near zero. The call is skipped only when the
    // target is unchanged and either a run is heading there or the value already sits on it.
    if (qFuzzyCompare(target + 1, m_target + 1) && (isRunning() || qFuzzyCompare(m_value + 1, target + 1)))
        return;
    m_target = target;
    m_run.stop();
    if (m_immediate) {
        set(target);
        return;
    }
    // Each step interpolates from the value when this run began; the final callback lands exactly
    // on `m_target`.
    const qreal from = m_value;
    m_run.start(
        std::chrono::milliseconds(NotchMotion::kDurationMs), NotchMotion::presentation(),
        [this, from, target](double eased) { set(from + (target - from) * eased); },
        [this] { set(m_target); });
}

void AnimatedValue::seek(int msec)
{
    m_run.seek(std::chrono::milliseconds(msec));
}

void AnimatedValue::setImmediate(bool immediate)
{
    m_immediate = immediate;
    if (immediate && isRunning())
        jumpTo(m_target);
}

void AnimatedValue::jumpTo(qreal value)
{
    m_run.stop();
    m_target = value;
    set(value);
}

void AnimatedValue::set(qreal value)
{
    // The exact comparison keeps repeated steps at one value from emitting `changed` again.
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed(value);
}

} // namespace velquist
