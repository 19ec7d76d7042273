/* Writes the small .xlsx workbooks that the workbook reader's tests read; make-fixtures.sh
 * turns them into the .xls twins. Run by hand when the fixtures change, not by the build. */
#include <stdio.h>
#include <string.h>
#include <xlsxwriter.h>
#include <zip.h>

/* Returns 1, so callers can return fail(...) straight out as their error status. */
static int fail(const char *what)
{
    fprintf(stderr, "generate: %s\n", what);
    return 1;
}

/* libxlsxwriter writes 1900-based workbooks only: mark the workbook as 1904-based afterwards. */
static int mark1904(const char *path)
{
    int err = 0;
    zip_t *zip = zip_open(path, 0, &err);
    if (!zip)
        return fail("cannot reopen workbook");
    zip_int64_t index = zip_name_locate(zip, "xl/workbook.xml", 0);
    zip_stat_t st;
    if (index < 0 || zip_stat_index(zip, (zip_uint64_t)index, 0, &st) != 0)
        return fail("no workbook part");
    /* Static buffers: the workbook part is read up to 65535 bytes, leaving room for the
       terminator, and patched has 64 spare bytes for the inserted attribute. */
    static char text[65536], patched[65536 + 64];
    zip_file_t *f = zip_fopen_index(zip, (zip_uint64_t)index, 0);
    /* n is -1 when the part could not be opened, which the check below treats as a read failure. */
    zip_int64_t n = f ? zip_fread(f, text, sizeof text - 1) : -1;
    if (f)
        zip_fclose(f);
    if (n <= 0)
        return fail("cannot read workbook part");
    text[n] = '\0';
    char *pr = strstr(text, "<workbookPr");
    if (!pr)
        return fail("no workbookPr");
    /* head is the offset just past "<workbookPr", so the attribute goes in front of any existing
       ones. */
    size_t head = (size_t)(pr - text) + strlen("<workbookPr");
    /* For example, "<workbookPr/>" becomes "<workbookPr date1904=\"1\"/>". */
    snprintf(patched, sizeof patched, "%.*s date1904=\"1\"%s", (int)head, text, text + head);
    /* freep 0 keeps libzip from freeing the static buffer, which must stay valid until zip_close
       writes the archive. */
    zip_source_t *src = zip_source_buffer(zip, patched, strlen(patched), 0);
    if (!src || zip_file_replace(zip, (zip_uint64_t)index, src, 0) != 0)
        return fail("cannot replace workbook part");
    return zip_close(zip) == 0 ? 0 : fail("cannot write workbook");
}

static int orders(const char *path)
{
    lxw_workbook *wb = workbook_new(path);
    if (!wb)
        return fail("cannot create orders workbook");
    /* The sheets are added in the order 订单, Zulu, Alpha, which is not sorted by name. */
    lxw_worksheet *ws = workbook_add_worksheet(wb, "订单");
    lxw_worksheet *zulu = workbook_add_worksheet(wb, "Zulu");
    lxw_worksheet *alpha = workbook_add_worksheet(wb, "Alpha");

    lxw_format *date = workbook_add_format(wb); /* built-in 14 */
    format_set_num_format_index(date, 14);
    lxw_format *stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
    lxw_format *clock = workbook_add_format(wb);
    format_set_num_format(clock, "[h]:mm:ss");
    lxw_format *money = workbook_add_format(wb); /* letters only inside quotes: a number */
    format_set_num_format(money, "0.0\"days\"");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *shaded = workbook_add_format(wb);
    format_set_bg_color(shaded, LXW_COLOR_YELLOW);

    /* Column two has an empty header and no cell at all; columns three and four share the same
       header text. */
    const char *head[] = {"订单号", "", "收件人", "收件人", "实付", "付款日期", "付款时间", "时刻", "已付"};
    for (int c = 0; c < 9; c++)
        if (*head[c])
            worksheet_write_string(ws, 0, (lxw_col_t)c, head[c], NULL);

    /* row 2: every kind of cell */
    worksheet_write_number(ws, 1, 0, 3100000000000000.0, NULL);
    worksheet_write_string(ws, 1, 1, "加急", NULL);
    worksheet_write_string(ws, 1, 2, "张三", NULL);
    lxw_rich_string_tuple part1 = {.format = bold, .string = "李"};
    lxw_rich_string_tuple part2 = {.format = NULL, .string = "四 先生"};
    lxw_rich_string_tuple *rich[] = {&part1, &part2, NULL};
    /* The rich string is two runs, one bold and one plain; the array ends with NULL. */
    worksheet_write_rich_string(ws, 1, 3, rich, NULL);
    worksheet_write_number(ws, 1, 4, 19.9, money);
    worksheet_write_number(ws, 1, 5, 45366, date);               /* 2024-03-15 */
    /* 49530 s = 13·3600 + 45·60 + 30, added as a fraction of a day to the date serial. */
    worksheet_write_number(ws, 1, 6, 45366 + 49530.0 / 86400, stamp); /* 13:45:30 */
    /* 45000 s = 12.5 h; the [h] format shows elapsed hours instead of a time of day. */
    worksheet_write_number(ws, 1, 7, 45000.0 / 86400, clock);    /* 12:30:00 */
    worksheet_write_boolean(ws, 1, 8, 1, NULL);

    /* row 3: the second column missing */
    worksheet_write_number(ws, 2, 0, 3100000000000001.0, NULL);
    worksheet_write_string(ws, 2, 2, "王五", NULL);
    worksheet_write_string(ws, 2, 3, "赵六", NULL);
    worksheet_write_number(ws, 2, 4, -0.25, NULL);
    worksheet_write_number(ws, 2, 5, 45000, date);               /* 2023-03-15 */
    /* The .5 is noon of that day. */
    worksheet_write_number(ws, 2, 6, 45000.5, stamp);
    worksheet_write_boolean(ws, 2, 8, 0, NULL);

    /* row 4: styled cells that hold nothing */
    for (lxw_col_t c = 0; c < 3; c++)
        worksheet_write_blank(ws, 3, c, shaded);

    /* row 5: the last row holding a value */
    worksheet_write_number(ws, 4, 0, 42, NULL);
    worksheet_write_string(ws, 4, 2, " 末行 ", NULL);
    worksheet_write_number(ws, 4, 4, 1234567.891, NULL);

    /* a styled blank below the data is not a row */
    worksheet_write_blank(ws, 6, 1, shaded);

    worksheet_write_string(zulu, 0, 0, "名称", NULL);
    worksheet_write_string(zulu, 1, 0, "z", NULL);
    worksheet_write_string(alpha, 0, 0, "编号", NULL);
    worksheet_write_number(alpha, 1, 0, 1, NULL);
    /* workbook_close writes the file and frees wb, whether or not the write succeeds. */
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : fail("cannot write orders workbook");
}

static int dates1904(const char *path)
{
    lxw_workbook *wb = workbook_new(path);
    if (!wb)
        return fail("cannot create 1904 workbook");
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(ws, 0, 0, "日期", NULL);
    worksheet_write_number(ws, 1, 0, 43904, date); /* 2024-03-15 counted from 1904-01-01 */
    if (workbook_close(wb) != LXW_NO_ERROR)
        return fail("cannot write 1904 workbook");
    /* mark1904 reopens the finished file, so it can run only after workbook_close. Until then,
       43904 is read on the 1900 base. */
    return mark1904(path);
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail("usage: generate ORDERS.xlsx DATES1904.xlsx");
    /* Each step returns 0 or 1. || skips the 1904 workbook when the orders workbook fails, and the
       exit status is 1 if either fails. */
    return orders(argv[1]) || dates1904(argv[2]);
}
