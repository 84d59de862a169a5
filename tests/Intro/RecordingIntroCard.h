/*
 * Test doubles for the intro card. The factory records each create call, with the screen's x and
 * y, and hands out cards that report into the factory's own IntroCardLog. Cards append refresh,
 * aside and close events to that log. The log keeps the latest content shown and the callbacks
 * from the latest create, and live counts the cards not yet destroyed.
 */
#pragma once

#include "Intro/IntroCard.h"

#include <string>
#include <vector>

namespace velquist::test {

// What happened to the cards a factory made, in order: "create <title> on <x>,<y>", "refresh
// <title>", "aside", "close". Outlives the cards, which report into it.
struct IntroCardLog
{
    std::vector<std::string> events;
    IntroCardCallbacks callbacks;
    IntroStepContent shown;
    int live = 0;
};

class RecordingIntroCard final : public IntroCard
{
  public:
    // live rises here and falls in the destructor, so it tracks destruction separately from the
    // close event.
    explicit RecordingIntroCard(IntroCardLog& log) : m_log(log) { ++m_log.live; }
    ~RecordingIntroCard() override { --m_log.live; }
    void refresh(const IntroStepContent& content) override
    {
        m_log.shown = content;
        m_log.events.push_back("refresh " + content.title);
    }
    void stepAside() override { m_log.events.push_back("aside"); }
    void close() override { m_log.events.push_back("close"); }

  private:
    IntroCardLog& m_log;
};

class RecordingIntroCardFactory final : public IntroCardFactory
{
  public:
    std::unique_ptr<IntroCard> create(const QRect& screen, const IntroStepContent& content,
                                      IntroCardCallbacks callbacks) override
    {
        log.shown = content;
        // Only the latest create's callbacks are kept; a second create replaces those of the
        // first.
        log.callbacks = std::move(callbacks);
        log.events.push_back("create " + content.title + " on " + std::to_string(screen.x()) + "," +
                             std::to_string(screen.y()));
        return std::make_unique<RecordingIntroCard>(log);
    }

    IntroCardLog log;
};

} // namespace velquist::test
