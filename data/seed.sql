-- Rows that ship with every new database (the area tables come from area.sql).
--
-- config, the one settings row (id 1):
--   lpt1, lpt2  ''  no printer chosen yet: both print kinds go to the system's default printer
--   reg         '1|1|1|1|1'  every express-recognition source on
--   filter      'True|True|True|True|True|True'  every order-check rule on, so the first check
--               after a download shows all conflicts and merges one buyer's orders
--   tj          'False|True|False'  ask after a download whether to check the orders
--   grid1 0     grid rows not coloured by the seller flag
--   grid2 1     alternating row shades in the main window's grids
--   allone 0    waybill and packing list are not printed together by one click
--   ao 1        suggest the next tracking number
--   prview 0, dialog 0  print straight away, no preview and no printer dialog
--   area        ''  no province filter for downloads
INSERT INTO config (id, lpt1, lpt2, reg, filter, tj, grid1, grid2, allone, ao, prview, dialog, area)
VALUES (1, '', '', '1|1|1|1|1', 'True|True|True|True|True|True', 'False|True|False',
        0, 1, 0, 1, 0, 0, '');

-- pagesize, the one print-offset row: no shift on either printer, no download rewrite list.
INSERT INTO pagesize (px1, py1, px2, py2, sessionkey) VALUES (0, 0, 0, 0, '');
