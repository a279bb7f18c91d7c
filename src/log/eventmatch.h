// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eventlog.h"
#include "textsearch.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

// The fields a find can look in.
enum TFindField : quint8 {
    ffMsg = 1,
    ffMethod = 2,
    ffArg = 4,
    ffType = 8,
    ffClass = 16,
    ffSession = 32,
};

struct TFindOptions
{
    bool Regex = false;
    bool MatchCase = false;
    bool WholeWord = false;
    quint8 Fields = ffMsg | ffMethod; // the search box's own

    bool operator==(const TFindOptions&) const = default;
};

// What a hit is, for the search box's text and the find options: a plain
// text folds A-Z only (the search box's rule), a regular expression (PCRE2,
// JIT-compiled) folds all letters unless case must match. An event's text is
// read where it lies: Windows-1251 bytes are decoded into a buffer (one table
// look-up a byte), UTF-8 bytes and UTF-16 units are matched as they are
// stored; an event whose lines do not all end in CR LF is decoded first.
// A pattern's length, a match's steps and its memory are bounded; a pattern
// that cannot be compiled leaves the matcher invalid with a message.
class TEventMatcher
{
public:
    // Longest pattern, in UTF-16 units.
    static constexpr int MaxPatternLength = 65536;
    // Steps of one match before it gives up (PCRE2's match limit).
    static constexpr quint32 MatchLimit = 2'000'000;

    TEventMatcher(const QString& pattern, const TFindOptions& options);
    ~TEventMatcher();
    TEventMatcher(const TEventMatcher&) = delete;
    TEventMatcher& operator=(const TEventMatcher&) = delete;

    bool IsValid() const { return FError.isEmpty(); }
    // Why the pattern cannot be used.
    const QString& Error() const { return FError; }
    const QString& Pattern() const { return FPattern; }
    const TFindOptions& Options() const { return FOptions; }
    // Which folding is in force, for the status bar.
    QString FoldingText() const;

    // What one thread needs to match: match data, a stack for the compiled
    // code, a decoding buffer, the hits of interned methods and types.
    class TScratch
    {
    public:
        explicit TScratch(const TEventMatcher& matcher);
        ~TScratch();
        TScratch(const TScratch&) = delete;
        TScratch& operator=(const TScratch&) = delete;
        // A match gave up at its bound: the pattern is too costly.
        bool LimitHit() const { return FLimitHit; }

    private:
        friend class TEventMatcher;
        struct TPcre;
        std::unique_ptr<TPcre> FPcre;
        std::vector<char16_t> FBuffer;
        std::vector<qint8> FMethodHit, FTypeHit; // -1 not known yet
        bool FLimitHit = false;
    };

    // The first field (Msg, Method, Arg, type, class, session, in that
    // order) among the chosen ones that holds a hit, or 0.
    quint8 Match(const TEventLog& log, const TOrvoEvent& e, TScratch& s) const;
    // The first hit in a text: its start and length, or start -1.
    std::pair<qsizetype, qsizetype> FindIn(QStringView text, TScratch& s) const;
    // A field's decoded text (safe on any thread while the log stays).
    static QString FieldText(const TEventLog& log, const TOrvoEvent& e, TFindField field);

private:
    bool Hit(QStringView text, TScratch& s) const;
    bool HitUtf8(const uchar* p, qint64 n, TScratch& s) const;
    bool HitPart(const TEventLog& log, const TOrvoEvent& e, bool arg, TScratch& s) const;
    bool HitInterned(std::vector<qint8>& cache, quint32 id, const QString& text, TScratch& s) const;
    // Plain text: the next hit at or after from in text, A-Z folded unless
    // case must match, whole words only if asked.
    std::pair<qsizetype, qsizetype> PlainFind(QStringView text, qsizetype from) const;

    QString FPattern;
    TFindOptions FOptions;
    QString FError;
    TAsciiFoldSearch FPlain;
    struct TCode;
    std::unique_ptr<TCode> FCode; // regular expressions only
};
