#include "list/PlaceRows.h"

void PlaceRows::Forget()
{
    m_rows.clear();
    m_known = false;
}

void PlaceRows::Add(machine::startup::Entry entry)
{
    m_rows.push_back({ std::move(entry), true });
    m_known = true;
}

void PlaceRows::Learn(std::vector<Row> rows)
{
    m_rows = std::move(rows);
    m_known = true;
}

const PlaceRows::Row* PlaceRows::at(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size() ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
}
