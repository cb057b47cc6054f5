// The rows behind the application table: the applications the search leaves, in list order.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "core/records.h"

namespace window {

class TableModel final : public QAbstractTableModel {
 public:
  // Replaces every row and tells the view that all rows were reset.
  void setRows(std::vector<core::App> rows);
  const std::vector<core::App>& rows() const { return rows_; }

  // Empty text outside the rows; the name in column 0, the version in every other column.
  QString Value(int row, int column) const;
  int RowCount() const { return static_cast<int>(rows_.size()); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<core::App> rows_;
};

}  // namespace window
