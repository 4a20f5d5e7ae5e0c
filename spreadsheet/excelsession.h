#pragma once

#include "workbookdata.h"

#include <algorithm>
#include <memory>
#include <vector>

// State of one running in-process spreadsheet application, shared by the objects it hands out.
struct ExcelSession
{
    std::vector<std::shared_ptr<WorkbookData>> workbooks; // open workbooks, oldest first
    bool visible = false; // an application started for automation starts hidden
    bool displayAlerts = true;
    bool quit = false;

    // The workbook most recently opened that is still open.
    std::shared_ptr<WorkbookData> active() const { return workbooks.empty() ? nullptr : workbooks.back(); }
    void close(const std::shared_ptr<WorkbookData>& book)
    {
        book->close();
        workbooks.erase(std::remove(workbooks.begin(), workbooks.end(), book), workbooks.end());
    }
};
