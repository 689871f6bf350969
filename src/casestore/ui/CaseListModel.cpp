#include "casestore/ui/CaseListModel.h"

#include "app/QuarnApp.h"
#include "casestore/NeutralValues.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kStride = CCaseListModel::kColumns + 1;

// The first four code units, big-endian, so that integer order is text
// order as far as they reach.
std::uint64_t PrefixKey(std::u16string_view text) {
    std::uint64_t key = 0;
    for (size_t i = 0; i < 4; ++i) {
        key = key << 16 | (i < text.size() ? text[i] : 0);
    }
    return key;
}

} // namespace

CCaseListModel::CCaseListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CCaseListModel::Clear() {
    beginResetModel();
    ClearRows();
    endResetModel();
}

void CCaseListModel::ClearRows() {
    // Released, not only emptied: an earlier list of every case should not
    // keep its memory behind a list of fifty.
    std::vector<char16_t>().swap(m_text);
    std::vector<std::uint32_t>().swap(m_bounds);
    std::vector<std::uint32_t>().swap(m_order);
}

void CCaseListModel::AppendText(std::string_view utf8) {
    // UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            m_text.push_back(c);
            ++p;
            continue;
        }
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
        bool ok = extra > 0 && end - p > extra && c < 0xF5;
        for (int i = 1; ok && i <= extra; ++i) {
            ok = (p[i] & 0xC0) == 0x80;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            m_text.push_back(0xFFFD);
            ++p;
            continue;
        }
        p += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            m_text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            m_text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            m_text.push_back(static_cast<char16_t>(cp));
        }
    }
}

void CCaseListModel::Append(const PatientRowView& row, int columns) {
    char number[32];
    std::snprintf(number, sizeof number, "%.8d", row.nUltraID);
    char age[16];
    std::snprintf(age, sizeof age, "%d", row.nPatientAge);
    // Stored once for every language; shown in the one in use.
    const std::string sex = ShownSexText(row.strPatientSex, g_nLanguage);
    const std::string eye = ShownEyeText(row.strCheckPos, g_nLanguage);
    const std::string_view texts[kColumns] = {
        number,
        row.strWardID,
        row.strAreaID,
        row.strBedID,
        row.strID,
        row.strPatientName,
        sex,
        age,
        eye,
        row.strCheckDate,
        row.strDiagDoctor,
        row.strUltraSeen,
        row.strDiagResult,
        row.strIolCalL,
        row.strIolCalR,
    };
    m_order.push_back(static_cast<std::uint32_t>(m_order.size()));
    for (int c = 0; c < kColumns; ++c) {
        m_bounds.push_back(static_cast<std::uint32_t>(m_text.size()));
        if (c < columns) {
            AppendText(texts[c]);
        }
    }
    m_bounds.push_back(static_cast<std::uint32_t>(m_text.size()));
}

void CCaseListModel::RemoveRow(int row) {
    if (row < 0 || static_cast<size_t>(row) >= m_order.size()) {
        return;
    }
    // The row's texts stay in the block until the next fill.
    beginRemoveRows({}, row, row);
    m_order.erase(m_order.begin() + row);
    endRemoveRows();
}

std::u16string_view CCaseListModel::Text(int row, int column) const {
    if (row < 0 || static_cast<size_t>(row) >= m_order.size() || column < 0 || column >= kColumns) {
        return {};
    }
    const size_t at = size_t{m_order[static_cast<size_t>(row)]} * kStride + size_t(column);
    return {m_text.data() + m_bounds[at], m_bounds[at + 1] - m_bounds[at]};
}

QString CCaseListModel::TextAt(int row, int column) const {
    std::u16string_view text = Text(row, column);
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

void CCaseListModel::SortByColumn(int column, bool ascending) {
    if (column < 0 || column >= kColumns) {
        return;
    }
    struct Key {
        std::uint64_t prefix;
        std::u16string_view text;
        std::uint32_t row;
    };
    std::vector<Key> keys;
    keys.reserve(m_order.size());
    for (std::uint32_t stored : m_order) {
        const size_t at = size_t{stored} * kStride + size_t(column);
        std::u16string_view text(m_text.data() + m_bounds[at], m_bounds[at + 1] - m_bounds[at]);
        keys.push_back({PrefixKey(text), text, stored});
    }
    auto less = [](const Key& a, const Key& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.text < b.text;
    };
    if (ascending) {
        std::stable_sort(keys.begin(), keys.end(), less);
    } else {
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const Key& a, const Key& b) { return less(b, a); });
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection follows its case to the case's new place.
    std::vector<std::uint32_t> shownAt(m_order.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        shownAt[keys[i].row] = static_cast<std::uint32_t>(i);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const std::uint32_t stored = m_order[static_cast<size_t>(index.row())];
        after.append(this->index(static_cast<int>(shownAt[stored]), index.column()));
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        m_order[i] = keys[i].row;
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CCaseListModel::SetHeaders(const QStringList& headers) {
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

int CCaseListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

int CCaseListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CCaseListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return TextAt(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

QVariant CCaseListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_headers[section];
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }
    return {};
}
