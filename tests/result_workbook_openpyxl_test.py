"""The exported workbook as another program reads it: openpyxl (Debian's python3-openpyxl) opens
what `varnel-batch --export` wrote of a small result file of every kind, with successes and
failures, and finds the summary's numbers and charts, the page setup of every sheet and the
ranges where Excel ignores "number stored as text".

    result_workbook_openpyxl_test.py VARNEL_BATCH
"""
import posixpath
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

import openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.worksheet.errors import IgnoredErrors
from openpyxl.xml.functions import fromstring

PROGRAM = None

LINES = [
    "6222020200112233445-中国工商银行-借记卡-北京-北京-Luhn校验:通过",
    "6228480200112233445-中国农业银行-借记卡-上海-上海-Luhn校验:未通过",
    "6222020200112233446-中国工商银行-借记卡-北京-北京-Luhn校验:通过",
    "62220202-输入的卡号长度在12-19位",
    "13800138000-中国移动-北京-北京",
    "13900001234-中国移动-广东-广州",
    "13000001234-中国联通-上海-上海",
    "13800138005-中国移动-北京-北京",
    "13800138001-错误的用户",
    "110101-北京市东城区",
    "440305-广东省深圳市南山区",
    "999999-身份证行政区划代码不存在",
    "8.8.8.8 - 美国 Google公共DNS",
    "1.2.3 - IP地址格式不正确",
    "备注：手工加的行",
]

SHEETS = ["汇总", "银行卡", "手机", "身份证行政区划", "IP", "其他"]

SUMMARY = [
    ("查询类型", "行数", "成功", "失败"),
    ("银行卡", 4, 3, 1),
    ("手机", 5, 4, 1),
    ("身份证行政区划", 3, 2, 1),
    ("IP", 2, 1, 1),
    ("其他", 1),
    (),
    ("银行卡归属省份", "数量"),
    ("北京", 2),
    ("上海", 1),
    (),
    ("发卡银行", "数量"),
    ("中国工商银行", 2),
    ("中国农业银行", 1),
    (),
    ("手机号归属省份", "数量"),
    ("北京", 2),
    ("广东", 1),
    ("上海", 1),
    (),
    ("手机号运营商", "数量"),
    ("中国移动", 3),
    ("中国联通", 1),
    (),
    ("身份证归属省份", "数量"),
    ("北京市", 1),
    ("广东省", 1),
]

# The rows of each province table that its bar chart shows.
CHARTS = ["'汇总'!$B$9:$B$10", "'汇总'!$B$17:$B$19", "'汇总'!$B$26:$B$27"]


def ignored_errors(path):
    """Each sheet's ignoredErrors by sheet name, found through the workbook's relationships
    (openpyxl reads no ignoredErrors of a sheet; its own class reads the element)."""
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    rel = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
    package = "{http://schemas.openxmlformats.org/package/2006/relationships}"
    with zipfile.ZipFile(path) as zip_file:
        targets = {
            r.get("Id"): posixpath.join("xl", r.get("Target"))
            for r in fromstring(zip_file.read("xl/_rels/workbook.xml.rels")).iter(package + "Relationship")
        }
        found = {}
        for sheet in fromstring(zip_file.read("xl/workbook.xml")).iter(main + "sheet"):
            element = fromstring(zip_file.read(targets[sheet.get(rel + "id")])).find(main + "ignoredErrors")
            found[sheet.get("name")] = None if element is None else IgnoredErrors.from_tree(element)
        return found


class ExportedWorkbook(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        folder = Path(cls.folder.name)
        result = folder / "查询结果_混合.txt"
        result.write_bytes("".join(line + "\r\n" for line in LINES).encode("gbk"))
        cls.path = folder / "结果.xlsx"
        run = subprocess.run([PROGRAM, "--export", str(result), str(cls.path)], capture_output=True, timeout=60)
        if run.returncode != 0:
            raise AssertionError("varnel-batch --export: %d %s" % (run.returncode, run.stderr.decode(errors="replace")))
        cls.workbook = openpyxl.load_workbook(cls.path)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_summary_comes_first_with_each_kinds_counts(self):
        self.assertEqual(self.workbook.sheetnames, SHEETS)
        summary = self.workbook["汇总"]
        rows = []
        for row in summary.iter_rows(values_only=True):
            row = list(row)
            while row and row[-1] is None:
                row.pop()
            rows.append(tuple(row))
        self.assertEqual(rows, SUMMARY)
        self.assertEqual(summary["B2"].data_type, "n")

    def test_a_bar_chart_of_each_province_table(self):
        charts = self.workbook["汇总"]._charts
        self.assertEqual([chart.tagname for chart in charts], ["barChart"] * len(CHARTS))
        self.assertEqual([chart.barDir for chart in charts], ["bar"] * len(CHARTS))
        self.assertEqual([chart.series[0].val.numRef.f for chart in charts], CHARTS)
        self.assertEqual([chart.series[0].cat.strRef.f if chart.series[0].cat.strRef else
                          chart.series[0].cat.numRef.f for chart in charts],
                         [f.replace("$B$", "$A$") for f in CHARTS])

    def test_every_sheet_prints_landscape_one_page_wide_with_its_headings_on_every_page(self):
        for sheet in self.workbook.worksheets:
            with self.subTest(sheet=sheet.title):
                setup = sheet.page_setup
                self.assertEqual(setup.orientation, "landscape")
                # An absent fitToWidth is 1 by the schema; fitToHeight 0 is "as many as it takes".
                self.assertIn(setup.fitToWidth, (None, 1))
                self.assertEqual(setup.fitToHeight, 0)
                self.assertTrue(sheet.sheet_properties.pageSetUpPr.fitToPage)
                # Row 1, the headings (the summary has no one heading row).
                self.assertEqual(sheet.print_title_rows, None if sheet.title == "汇总" else "$1:$1")

    def test_every_sheets_cells_are_marked_as_text_on_purpose(self):
        found = ignored_errors(self.path)
        self.assertEqual(list(found), SHEETS)
        for sheet in self.workbook.worksheets:
            with self.subTest(sheet=sheet.title):
                errors = found[sheet.title]
                self.assertIsNotNone(errors)
                self.assertEqual(len(errors.ignoredError), 1)
                ignored = errors.ignoredError[0]
                self.assertTrue(ignored.numberStoredAsText)
                used = "A1:%s%d" % (get_column_letter(sheet.max_column), sheet.max_row)
                self.assertEqual(str(ignored.sqref), used)
        # The card sheet: the value column of digits is text, within the range.
        cards = self.workbook["银行卡"]
        self.assertEqual(cards["A2"].data_type, "s")
        self.assertEqual(cards["A2"].value, "6222020200112233445")
        self.assertEqual(str(found["银行卡"].ignoredError[0].sqref), "A1:G5")


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
