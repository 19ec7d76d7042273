#pragma once

class BatchPrinter;
class DataHub;
class OrderDetailDialog;
class Settings;
class ShipmentRecorder;
class SinglePrintShip;

// Puts the single print and shipment behind the order detail dialog's bottom tool bar:
// ToolButton1 the one-key print (captioned "一键打印" while one-key printing is on, else
// "快递单"), ToolButton3 the packing list, ToolButton2 the online and ToolButton4 the offline
// shipment. The four buttons are off while one of them runs; a database or print failure goes
// to the error box. Returns the commands, owned by the dialog.
SinglePrintShip *attachSinglePrintShip(OrderDetailDialog &dialog, DataHub &hub, BatchPrinter &printer,
                                       ShipmentRecorder &recorder, const Settings &settings);
