#pragma once

// How GoogleTest prints Qt's strings in a failed comparison: as quoted text, where it would
// otherwise dump each object's bytes. GoogleTest finds a printer by argument-dependent lookup, so
// these sit in Qt's namespace (the global one), and every Qt test source includes this header
// before its first line (tests/CMakeLists.txt), so all sources of a test program print alike.

#include <QByteArray>
#include <QChar>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <ostream>
#include <string_view>

namespace velquist::test {

// Between double quotes, with quotes, backslashes and control characters escaped. Bytes of
// UTF-8 text are written as they are; with `asText` false every byte past ASCII is escaped.
inline void printQuoted(std::string_view bytes, bool asText, std::ostream* os)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    *os << '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            *os << "\\\"";
            break;
        case '\\':
            *os << "\\\\";
            break;
        case '\n':
            *os << "\\n";
            break;
        case '\r':
            *os << "\\r";
            break;
        case '\t':
            *os << "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && !asText))
                *os << "\\x" << kHex[byte >> 4] << kHex[byte & 0xf];
            else
                *os << c;
        }
    }
    *os << '"';
}

inline void printUtf16(QStringView text, std::ostream* os)
{
    const QByteArray bytes = text.toUtf8();
    printQuoted(std::string_view(bytes.constData(), std::size_t(bytes.size())), true, os);
}

} // namespace velquist::test

inline void PrintTo(const QString& text, std::ostream* os)
{
    velquist::test::printUtf16(text, os);
}

inline void PrintTo(QStringView text, std::ostream* os)
{
    velquist::test::printUtf16(text, os);
}

inline void PrintTo(QLatin1String text, std::ostream* os)
{
    velquist::test::printUtf16(QString(text), os);
}

inline void PrintTo(QChar c, std::ostream* os)
{
    *os << "U+" << QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper().toStdString() << ' ';
    velquist::test::printUtf16(QStringView(&c, 1), os);
}

// Bytes that are UTF-8 text print as text; others with every byte past ASCII escaped.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    const bool text = QString::fromUtf8(bytes).toUtf8() == bytes;
    velquist::test::printQuoted(std::string_view(bytes.constData(), std::size_t(bytes.size())), text, os);
}

inline void PrintTo(const QUrl& url, std::ostream* os)
{
    velquist::test::printUtf16(url.toString(), os);
}
