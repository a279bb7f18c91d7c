#pragma once

#include "eventlog.h"
#include "logtreemodel.h"

#include <QFont>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

enum TViewStyle { vsTree, vsList };

// Which loaded events the event tree shows and how they nest, with no
// widgets: the picked and top-level lists, the answers the lazy model asks
// for (a row's event, its children, its cells), the walks in tree order and
// the marks. The main window forwards to it; the search reads it.
class TEventView : public TLogVTHandler
{
public:
    // Cells are drawn in baseFont unless a column has its own.
    explicit TEventView(const QFont& baseFont);
    ~TEventView() override;
    TEventView(const TEventView&) = delete;
    TEventView& operator=(const TEventView&) = delete;

    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle style) { FViewStyle = style; }

    // Drops every row, then the lists; the log is no longer referred to.
    void Clear();
    // Picks the log's events (all, or those whose type is one of the checked
    // texts, ignoring case) and gives the model its top-level rows.
    void Rebuild(TEventLog* log, bool allEvents, const QStringList& checkedTypes = {});

    // Where the log ended before it was read on (the last event is read
    // again, whole), and where its events lay.
    struct TAppendPoint
    {
        const TOrvoEvent* Base = nullptr;
        qsizetype Count = 0;
        qint64 LastHeaderPos = -1;
        qint32 LastLevel = 0;
        bool LastPicked = false;
        qint64 LastHeaderLen = 0, LastTextEnd = 0; // what there was of it
    };
    TAppendPoint AppendPoint() const;
    // Adds what the log gained since the point to the view in place: picked
    // events (picked as Rebuild does) after the others, new top-level rows,
    // new children after those of existing rows; the last event read again
    // keeps its row. The cost follows the new events. False when the change
    // cannot be shown so (the last event is no longer picked, or its level
    // changed): nothing is told to the model then, and the view must be
    // rebuilt. Either way the lists point at the events where they lie now.
    bool Append(const TAppendPoint& at, bool allEvents, const QStringList& checkedTypes = {});
    // Whether the last event before the point was read again with more text
    // or another header.
    bool LastEventGrew(const TAppendPoint& at) const;

    const TEventLog* Log() const { return FLog; }
    const std::vector<TOrvoEvent*>& Picked() const { return PickList; }
    const std::vector<TOrvoEvent*>& Roots() const { return RootList; }
    TLogTreeModel& Model() const { return *FModel; }
    // Changes with every rebuild, append or clear: what was worked out for
    // one view (the search's hits) is valid while this stays the same.
    quint64 Identity() const { return FIdentity; }
    TOrvoEvent* EventAt(const QModelIndex& index) const { return FModel->EventAt(index); }

    // Marks. A row's mark is its event's, so it outlives the rows.
    bool ToggleMark(const QModelIndex& index);
    // Unmarks every top-level row's event (binding each to its row first,
    // so a mark carried over from an earlier view goes too).
    void ClearRootMarks();
    // The nearest marked row after (or before) the row among rows that
    // exist, or an invalid index.
    QModelIndex NextMarked(const QModelIndex& from, bool backward) const;

    // The tree's questions.
    TOrvoEvent* LogVTInitNode(TOrvoEvent* event, qsizetype row, bool& hasChildren) const override;
    void LogVTInitChildren(const TOrvoEvent* event,
                           std::vector<TOrvoEvent*>& children) const override;
    QString LogVTGetText(const TOrvoEvent* event, int column) const override;
    void LogVTPaintText(const TOrvoEvent* event, int column, QFont& font,
                        QColor& colour) const override;
    bool LogVTBeforeCellPaint(const TOrvoEvent* event, int column,
                              QColor& background) const override;

    static QColor MarkColour() { return QColor(192, 252, 103); }

private:
    // The events moved (the log grows by reallocation).
    void Rebase(const TOrvoEvent* from, TOrvoEvent* to);
    // The last picked event of a level, by pick position, or -1: the row
    // whose children an append may extend. Kept in tree view only.
    qint64 LastAt(qint32 level) const;
    void NoteLevel(qint32 level, qint64 pick)
    {
        if (quint32(level) - 1u < quint32(FLastAt.size()))
            FLastAt[size_t(level - 1)] = pick;
        else if (level > 0)
            FLastAtDeep[level] = pick;
    }

    TViewStyle FViewStyle = vsTree;
    TEventLog* FLog = nullptr; // EventList, owned by the window
    std::vector<TOrvoEvent*> PickList;
    std::vector<TOrvoEvent*> RootList;
    std::vector<qint64> FLastAt;                    // levels 1 to 64
    std::unordered_map<qint32, qint64> FLastAtDeep; // deeper ones
    quint64 FIdentity = 1;
    std::unique_ptr<TLogTreeModel> FModel;
};
