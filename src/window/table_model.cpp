/*
 * Holds the application rows of the table and answers the view from them: setRows swaps the whole
 * list inside one model reset, while rowCount, data and headerData read it back as text, name and
 * version per row.
 */
#include "window/table_model.h"

namespace window {

void TableModel::setRows(std::vector<core::App> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

QString TableModel::Value(int row, int column) const {
  if (row < 0 || row >= RowCount()) return {};
  const core::App& app = rows_[static_cast<std::size_t>(row)];
  return QString::fromStdString(column == 0 ? app.Name : app.Version);
}

// A valid parent gets no rows or columns, so the model stays a flat list with no children.
int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int TableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TableModel::data(const QModelIndex& index, int role) const {
  // Screen readers get the same text the view shows; every other role gets an empty value.
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  return Value(index.row(), index.column());
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  return section == 0 ? QStringLiteral("Приложение") : QStringLiteral("Версия на iPhone");
}

}  // namespace window
