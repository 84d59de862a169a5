#pragma once

#include "RenderRegistry.h"

#include "Actions/ActionDispatcher.h"
#include "Actions/StoreCardActions.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/SessionRow.h"

#include <QThreadPool>

namespace velquist::render {

// What the session rows of a render are handed: the frame clock, card actions that change the
// demonstration store, and a pool of the render's own.
struct RowServices
{
    explicit RowServices(const RenderContext& context)
        : ticker(scheduler, context.clock), dispatcher(context.clock), actions(context.store, dispatcher)
    {
    }

    QtScheduler scheduler;
    ViewTicker ticker;
    ActionDispatcher dispatcher;
    StoreCardActions actions;
    QThreadPool workers;
    SessionRowContext rowContext{actions, ticker, workers, {}, nullptr, nullptr, {}};
};

} // namespace velquist::render
