#!/usr/bin/python3
"""Reads an .xls file with xlrd and writes what it holds as JSON.

Usage: readxls.py <file.xls> <out.json>

For every sheet: its name, size, column widths and every cell as [kind, value, format], where
kind is text, number, date, bool, empty or error; a date's value is the
"YYYY-MM-DD hh:mm:ss" that xlrd computes from the serial. Anything xlrd logs while reading the
container or the records (warnings about a malformed file) goes to "log".
"""
import io
import json
import sys

import xlrd


def main():
    source, target = sys.argv[1], sys.argv[2]
    log = io.StringIO()
    book = xlrd.open_workbook(source, formatting_info=True, logfile=log, verbosity=0)
    kinds = {
        xlrd.XL_CELL_TEXT: "text",
        xlrd.XL_CELL_NUMBER: "number",
        xlrd.XL_CELL_DATE: "date",
        xlrd.XL_CELL_BOOLEAN: "bool",
        xlrd.XL_CELL_EMPTY: "empty",
        xlrd.XL_CELL_BLANK: "empty",
        xlrd.XL_CELL_ERROR: "error",
    }
    sheets = []
    for sheet in book.sheets():
        rows = []
        for r in range(sheet.nrows):
            row = []
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                kind = kinds[cell.ctype]
                value = cell.value
                if kind == "date":
                    value = "%04d-%02d-%02d %02d:%02d:%02d" % xlrd.xldate_as_tuple(value, book.datemode)
                elif kind == "bool":
                    value = bool(value)
                elif kind == "empty":
                    value = None
                row.append([kind, value, fmt])
            rows.append(row)
        sheets.append({
            "name": sheet.name,
            "nrows": sheet.nrows,
            "ncols": sheet.ncols,
            "widths": {str(c): info.width for c, info in sheet.colinfo_map.items()},
            "rows": rows,
        })
    with open(target, "w", encoding="utf-8") as out:
        json.dump({"datemode": book.datemode, "log": log.getvalue(), "sheets": sheets}, out)


if __name__ == "__main__":
    main()
