// SPDX-License-Identifier: GPL-3.0-or-later

#include "resultset.h"

#include "dbvaluetext.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Copies the value's bytes into a zeroed 64-bit integer, so a float fills only sizeof(float) of
// the eight bytes and the rest stay zero; FromBits copies the same bytes back, so a float or
// double comes out of Numbers bit for bit as it went in.
template <typename T> qint64 Bits(T value)
{
    qint64 bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

template <typename T> T FromBits(qint64 bits)
{
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Int and LongLong both map to rkInteger; any other type, an invalid QVariant included, falls to
// rkVariant.
TResultSet::TKind KindOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return TResultSet::rkText;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return TResultSet::rkInteger;
    case QMetaType::Float:
        return TResultSet::rkReal;
    case QMetaType::Double:
        return TResultSet::rkDouble;
    case QMetaType::QByteArray:
        return TResultSet::rkBinary;
    default:
        return TResultSet::rkVariant;
    }
}

} // namespace

// Each column's kind is settled from all its cells before any row is appended, because
// AppendVariant converts every cell to its column's kind. For example, cells "a", invalid, "b"
// give rkText; "a" and 5 give rkVariant; a column whose cells are all invalid, or a set with no
// rows, gives rkVariant. Every row is read with at(c) for each column, so it needs at least
// columns.size() values.
TResultSet TResultSet::FromRows(const QStringList& columns, const QList<QVariantList>& rows)
{
    TResultSet set;
    for (int c = 0; c < columns.size(); ++c) {
        // One kind for the whole column, or a QVariant a cell when they differ.
        std::optional<TKind> kind;
        for (const QVariantList& row : rows) {
            const QVariant& v = row.at(c);
            // An invalid cell does not vote on the kind; AppendVariant later stores it as a NULL.
            if (!v.isValid()) continue;
            const TKind k = KindOf(v);
            // The first valid cell sets the kind. Any later cell of a different kind turns it into
            // rkVariant, and it stays rkVariant after that because rkVariant differs from every
            // typed kind.
            kind = !kind || *kind == k ? k : rkVariant;
        }
        set.AddColumn(columns[c], kind.value_or(rkVariant));
    }
    for (const QVariantList& row : rows) {
        for (int c = 0; c < columns.size(); ++c)
            set.AppendVariant(c, row.at(c));
        set.EndRow();
    }
    return set;
}

// Each piece that already exists also gets an empty store for the new column, so every piece's
// Data keeps one entry per kind in FKinds.
void TResultSet::AddColumn(const QString& name, TKind kind)
{
    Columns << name;
    FKinds.push_back(kind);
    for (TPiece& piece : FPieces)
        piece.Data.push_back(TColumnData{.Kind = kind});
}

// The first piece is made only when the first cell arrives. It starts at FRows and has one store
// per column kind. Every cell after that goes to the back piece, which after Append is the last
// piece taken over.
TResultSet::TColumnData& TResultSet::Last(int column)
{
    if (FPieces.empty()) {
        TPiece piece;
        piece.First = FRows;
        for (const TKind kind : FKinds)
            piece.Data.push_back(TColumnData{.Kind = kind});
        FPieces.push_back(std::move(piece));
    }
    return FPieces.back().Data[size_t(column)];
}

void TResultSet::EndRow()
{
    // Ending a row before any cell was appended still needs a piece to count the row in, and Last
    // makes it.
    if (FPieces.empty()) Last(0);
    ++FPieces.back().Rows;
    ++FRows;
}

std::pair<const TResultSet::TColumnData*, size_t> TResultSet::Locate(qsizetype row,
                                                                     int column) const
{
    // upper_bound finds the first piece that starts after row, so the piece before it holds the
    // row. For example, with pieces starting at 0 and 100, row 150 lands on the second piece at
    // place 50. row must lie in 0..RowCount()-1.
    const auto next = std::upper_bound(FPieces.begin(), FPieces.end(), row,
                                       [](qsizetype r, const TPiece& p) { return r < p.First; });
    const TPiece& piece = *(next - 1);
    return {&piece.Data[size_t(column)], size_t(row - piece.First)};
}

// Only the names and kinds are copied; the new set has no pieces until a cell is appended.
TResultSet TResultSet::ColumnsOnly() const
{
    TResultSet set;
    for (int c = 0; c < ColumnCount(); ++c)
        set.AddColumn(Columns[c], Kind(c));
    return set;
}

// A NULL still takes one place in the value store, so that place r in Null and place r in Numbers,
// Ends or Variants stay the same row.
void TResultSet::AppendNull(int column)
{
    TColumnData& d = Last(column);
    d.Null.push_back(true);
    switch (d.Kind) {
    case rkText:
    case rkBinary:
        // The empty span ends where the previous value ended, with OddFlag masked off. For
        // example, after 3 bytes that ended at 2|OddFlag, the NULL ends at 2.
        d.Ends.push_back(d.Ends.empty() ? 0 : d.Ends.back() & ~OddFlag);
        break;
    case rkVariant:
        d.Variants.emplace_back();
        break;
    default:
        d.Numbers.push_back(0);
        break;
    }
}

// Floats and doubles arrive here as bit patterns through AppendReal and AppendDouble.
void TResultSet::AppendInteger(int column, qint64 value)
{
    TColumnData& d = Last(column);
    d.Null.push_back(false);
    d.Numbers.push_back(value);
}

void TResultSet::AppendReal(int column, float value)
{
    AppendInteger(column, Bits(value));
}

void TResultSet::AppendDouble(int column, double value)
{
    AppendInteger(column, Bits(value));
}

// All texts of a column lie back to back in Chars, and Ends holds the running end. Row r spans
// from Ends[r-1] (or 0) to Ends[r].
void TResultSet::AppendText(int column, const char16_t* text, qsizetype length)
{
    TColumnData& d = Last(column);
    d.Null.push_back(false);
    d.Chars.insert(d.Chars.end(), text, text + length);
    d.Ends.push_back(qsizetype(d.Chars.size()));
}

void TResultSet::AppendBytes(int column, const char* bytes, qsizetype length)
{
    // Two bytes to a unit, the odd last one alone, so the length is known
    // from the count of units and a flag in the top bit of the end.
    TColumnData& d = Last(column);
    // For example, bytes 41 42 43 become units 0x4241 and 0x0043, and the end gets OddFlag.
    d.Null.push_back(false);
    for (qsizetype i = 0; i + 1 < length; i += 2)
        d.Chars.push_back(char16_t(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8));
    const bool odd = length % 2 != 0;
    if (odd) d.Chars.push_back(char16_t(quint8(bytes[length - 1])));
    d.Ends.push_back(qsizetype(d.Chars.size()) | (odd ? OddFlag : 0));
}

// An rkVariant column keeps the value as it is, with its own null bit. A typed column converts the
// value to its kind, and a null value becomes AppendNull.
void TResultSet::AppendVariant(int column, const QVariant& value)
{
    TColumnData& d = Last(column);
    if (d.Kind == rkVariant) {
        d.Null.push_back(value.isNull());
        d.Variants.push_back(value);
        return;
    }
    if (value.isNull()) return AppendNull(column);
    switch (d.Kind) {
    case rkText: {
        const QString text = value.toString();
        return AppendText(column, reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    }
    case rkInteger:
        return AppendInteger(column, value.toLongLong());
    case rkReal:
        return AppendReal(column, value.toFloat());
    case rkDouble:
        return AppendDouble(column, value.toDouble());
    case rkBinary: {
        const QByteArray bytes = value.toByteArray();
        return AppendBytes(column, bytes.constData(), bytes.size());
    }
    case rkVariant:
        break;
    }
}

// If this set has no columns yet, it takes the other set whole. Otherwise each of the other set's
// pieces is renumbered to follow this set's rows and moved over without copying its data; pieces
// with no rows are left out. Afterwards the other set is reset to an empty set.
void TResultSet::Append(TResultSet&& other)
{
    if (FKinds.empty()) {
        *this = std::move(other);
        return;
    }
    for (TPiece& piece : other.FPieces) {
        if (piece.Rows == 0) continue;
        piece.First = FRows;
        FRows += piece.Rows;
        FPieces.push_back(std::move(piece));
    }
    other = TResultSet();
}

void TResultSet::Squeeze()
{
    for (TPiece& piece : FPieces) {
        for (TColumnData& d : piece.Data) {
            d.Null.shrink_to_fit();
            d.Numbers.shrink_to_fit();
            d.Chars.shrink_to_fit();
            d.Ends.shrink_to_fit();
            d.Variants.shrink_to_fit();
        }
    }
}

// The null bit is read at the row's place within its piece.
bool TResultSet::IsNull(qsizetype row, int column) const
{
    const auto [d, r] = Locate(row, column);
    return d->Null[r];
}

// A NULL comes back as a null QVariant of the column's type, so the type survives.
QVariant TResultSet::Value(qsizetype row, int column) const
{
    const auto [data, r] = Locate(row, column);
    const TColumnData& d = *data;
    const bool null = d.Null[r];
    switch (d.Kind) {
    case rkText:
        if (null) return QVariant(QMetaType::fromType<QString>());
        return Text(row, column);
    case rkInteger:
        return null ? QVariant(QMetaType::fromType<qlonglong>())
                    : QVariant(qlonglong(d.Numbers[r]));
    case rkReal:
        return null ? QVariant(QMetaType::fromType<float>())
                    : QVariant(FromBits<float>(d.Numbers[r]));
    case rkDouble:
        return null ? QVariant(QMetaType::fromType<double>())
                    : QVariant(FromBits<double>(d.Numbers[r]));
    case rkBinary: {
        if (null) return QVariant(QMetaType::fromType<QByteArray>());
        // The previous end may carry OddFlag, so it is masked before it is used as a start.
        const qsizetype begin = r == 0 ? 0 : d.Ends[r - 1] & ~OddFlag;
        const qsizetype end = d.Ends[r] & ~OddFlag;
        QByteArray bytes;
        bytes.reserve((end - begin) * 2);
        // Each unit gives back two bytes, low byte first. An odd length drops the padding byte, so
        // 3 bytes stored in 2 units come back as 4 bytes chopped to 3.
        for (qsizetype i = begin; i < end; ++i) {
            bytes += char(d.Chars[size_t(i)] & 0xFF);
            bytes += char(d.Chars[size_t(i)] >> 8);
        }
        if (d.Ends[r] & OddFlag) bytes.chop(1);
        return bytes;
    }
    case rkVariant:
        return d.Variants[r];
    }
    return {};
}

// Columns that are not text go through DbValueText of the Value; text columns build the string
// straight from Chars.
QString TResultSet::Text(qsizetype row, int column) const
{
    const auto [data, r] = Locate(row, column);
    const TColumnData& d = *data;
    if (d.Null[r]) return {};
    if (d.Kind != rkText) return DbValueText(Value(row, column));
    const qsizetype begin = r == 0 ? 0 : d.Ends[r - 1];
    // An empty text returns a non-null empty string, so that it can be told apart from a NULL's
    // null string.
    if (d.Ends[r] == begin) return QString(0, Qt::Uninitialized); // empty, but not null
    return QString(reinterpret_cast<const QChar*>(d.Chars.data() + begin), d.Ends[r] - begin);
}

qsizetype TResultSet::TextLength(qsizetype row, int column) const
{
    const auto [data, r] = Locate(row, column);
    const TColumnData& d = *data;
    if (d.Null[r]) return 0;
    // For text columns the length comes from the two ends without building a string; other kinds
    // build the text to measure it.
    if (d.Kind == rkText) return d.Ends[r] - (r == 0 ? 0 : d.Ends[r - 1]);
    return Text(row, column).size();
}

// Every cell goes through Value, which looks up its piece each time.
QList<QVariantList> TResultSet::Rows() const
{
    QList<QVariantList> rows;
    for (qsizetype r = 0; r < FRows; ++r) {
        QVariantList row;
        for (int c = 0; c < ColumnCount(); ++c)
            row << Value(r, c);
        rows << row;
    }
    return rows;
}
