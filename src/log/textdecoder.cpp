// SPDX-License-Identifier: GPL-3.0-or-later

#include "textdecoder.h"

#include <QStringDecoder>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextDecoder {

namespace {

[[noreturn]] void Utf8Error(qint64 offset, uchar byte)
{
    const QString hex = QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    throw TDecodeError(
        QStringLiteral("Файл не является текстом UTF-8: недопустимый байт 0x%1 по смещению %2.")
            .arg(hex)
            .arg(offset));
}

} // namespace

void CheckUtf8(const uchar* const begin, qint64 n, qint64 offset)
{
    const uchar* p = begin;
    const uchar* const end = begin + n;
    while (p < end) {
#if defined(__SSE2__)
        // ASCII passes 16 bytes at a time, and so do ASCII and two-byte
        // sequences (Cyrillic) mixed: every byte from 0x80 up is then either
        // a lead from 0xC2 to 0xDF or the continuation right after one.
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned high = unsigned(_mm_movemask_epi8(v));
            if (!high) {
                p += 16;
                continue;
            }
            const auto within = [&](uchar lo, uchar hi) {
                const __m128i c =
                    _mm_min_epu8(_mm_max_epu8(v, _mm_set1_epi8(char(lo))), _mm_set1_epi8(char(hi)));
                return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, v)));
            };
            const unsigned leads = within(0xC2, 0xDF);
            const unsigned continuations = within(0x80, 0xBF);
            if ((leads | continuations) == high && continuations == ((leads << 1) & 0xFFFF)) {
                // A lead in the last byte is checked with its continuation next time.
                p += leads & 0x8000 ? 15 : 16;
                continue;
            }
            p += __builtin_ctz(high);
        }
#endif
        // Two-byte sequences (Cyrillic) and the ASCII between them, a while
        // without going back to the vector test for every character.
        for (const uchar* const window = p + qMin<qint64>(48, end - p); p + 1 < window;) {
            const uchar b = p[0];
            if (b < 0x80)
                ++p;
            else if (uchar(b - 0xC2) <= 0xDF - 0xC2 && (p[1] & 0xC0) == 0x80)
                p += 2;
            else
                break;
        }
        if (p >= end) break;
        const uchar b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int need;
        uchar lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            Utf8Error(offset + (p - begin), b);
        }
        for (int k = 1; k <= need; ++k) {
            if (p + k >= end) Utf8Error(offset + (p - begin), b); // cut by the end of the file
            const uchar c = p[k];
            if (c < lo || c > hi) Utf8Error(offset + (p - begin) + k, c);
            lo = 0x80;
            hi = 0xBF;
        }
        p += need + 1;
    }
}

QString FromUtf8(const uchar* p, qint64 n)
{
    // QString::fromUtf8 would drop a leading U+FEFF as a mark.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(p, n));
}

QString WithCrLf(QString text)
{
    text = LineEndsAsCrLf(std::move(text));
    if (!text.isEmpty() && !text.endsWith(u'\n')) text.append(QStringLiteral("\r\n"));
    return text;
}

QString LineEndsAsCrLf(QString text)
{
    const qsizetype n = text.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    // Most texts need nothing: find the first unit that does.
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = s[i];
        if (c == u'\r') {
            if (i + 1 < n && s[i + 1] == u'\n') {
                ++i;
                continue;
            }
            break;
        }
        if (c == u'\n') break;
    }
    if (i == n) return text;
    QString out;
    out.reserve(n + (n - i) + 2);
    qsizetype run = 0; // start of the units not yet copied
    for (; i < n; ++i) {
        const char16_t c = s[i];
        if (c != u'\r' && c != u'\n') continue;
        out.append(QStringView(s + run, i - run)).append(u"\r\n");
        if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
        run = i + 1;
    }
    out.append(QStringView(s + run, n - run));
    return out;
}

} // namespace TextDecoder
