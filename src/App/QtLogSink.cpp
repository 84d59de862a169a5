/*
 * Routes each Log message to a Qt logging category for its area, made on first use and kept, at
 * the matching Qt level. `install` sets the filter rules and the message pattern, then registers
 * `write` as Log's sink.
 */
#include "App/QtLogSink.h"

#include <QLoggingCategory>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velquist::QtLogSink {

namespace {

// A category keeps the pointer to its name: the name lives beside it for the life of the process.
struct Category
{
    // `name` is declared first, so it is built before `category` takes a pointer to its
    // characters. `QtInfoMsg` leaves debug off and info and warnings on.
    explicit Category(std::string text) : name(std::move(text)), category(name.c_str(), QtInfoMsg) {}
    std::string name;
    QLoggingCategory category;
};

QLoggingCategory& categoryOf(std::string_view area)
{
    static std::mutex mutex;
    // Entries are never erased, so the reference returned stays valid for the process.
    // `std::less<>` lets `find` take the string_view without building a string.
    static std::map<std::string, std::unique_ptr<Category>, std::less<>> categories;
    // Any thread may log, so the lookup and the insert are serialized.
    const std::lock_guard lock(mutex);
    auto found = categories.find(area);
    if (found == categories.end()) {
        // For example, area "hooks" becomes category "velquist.hooks".
        found =
            categories.emplace(std::string(area), std::make_unique<Category>("velquist." + std::string(area)))
                .first;
    }
    return found->second->category;
}

} // namespace

void write(Log::Level level, std::string_view area, std::string_view message)
{
    const QLoggingCategory& category = categoryOf(area);
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    // The logger carries the category's name, which `%{category}` in the pattern prints.
    QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
    switch (level) {
    case Log::Level::debug:
        if (category.isDebugEnabled())
            logger.debug(category).noquote() << text;
        break;
    case Log::Level::info:
        if (category.isInfoEnabled())
            logger.info(category).noquote() << text;
        break;
    case Log::Level::warning:
        if (category.isWarningEnabled())
            logger.warning(category).noquote() << text;
        break;
    }
}

void install(bool verbose)
{
    if (verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("velquist.*.debug=true"));
    // The area in front, as the traces always read; QT_MESSAGE_PATTERN still wins.
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
    Log::setSink(write);
}

} // namespace velquist::QtLogSink
