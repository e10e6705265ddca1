#include "GuiControl.h"

#include "GuiRecord.h"
#include "PanelResources.h"
#include "UserInterface.h"
#include "gui.h"

void Init_GuiControl() {
    Gui.busyTsv.Set(0);

    // The order of the slots is the order of RowStatePictures; the slots a
    // measurement thread fills for itself (8-11, 13-15) stay 0 here.
    const int panel = Gui.mainPanel;
    RowStatePictures pictures;
    GetCtrlBitmap(panel, PICTURE_DELETE, pictures.deletePicture);
    GetCtrlBitmap(panel, PICTURE_ADD, pictures.addPicture);
    GetCtrlBitmap(panel, PICTURE_TABLE_ERROR, pictures.tableErrorPicture);
    GetCtrlBitmap(panel, PICTURE_TABLE_OK, pictures.tableOkPicture);
    GetCtrlBitmap(panel, PICTURE_STOP, pictures.stopPicture);
    GetCtrlBitmap(panel, PICTURE_PAUSE, pictures.pausePicture);
    GetCtrlBitmap(panel, PICTURE_CONTINUE, pictures.continuePicture);
    GetCtrlBitmap(panel, PICTURE_WHITE, pictures.whitePicture);
    GetCtrlBitmap(panel, PICTURE_CONFIGURE, pictures.configurePicture);
    GetCtrlBitmap(panel, PICTURE_CONFIGURE_G, pictures.configureGreenPicture);
    GetCtrlBitmap(panel, PICTURE_CONFIGURE_R, pictures.configureRedPicture);
    GetCtrlBitmap(panel, PICTURE_WARNING, pictures.warningPicture);
    GetCtrlBitmap(panel, PICTURE_SET_QVX, pictures.setQvxPicture);
    GetCtrlBitmap(panel, PICTURE_UNSET_QVX, pictures.unsetQvxPicture);
    GetCtrlBitmap(panel, PICTURE_OFFLINE_SET, pictures.offlineSetPicture);
    GetCtrlBitmap(panel, PICTURE_OFFLINE_UNSET, pictures.offlineUnsetPicture);
    Gui.pictures = pictures;

    Gui.ipPresetsAvailable = 0;
    SetCtrlAttribute(panel, PICTUREBUTTON_SET_QVX, CtrlAttr::LabelText, "Connect");
    SetCtrlAttribute(panel, TEXT_QVX_IP, CtrlAttr::ToolTipText,
                     "Use '127.0.0.1' to connect to local instrument");
    SetCtrlAttribute(panel, TEXT_COMMUNITY, CtrlAttr::ToolTipText,
                     "'" + DefaultInstrumentCommunity() + "' is default for write access");

    // The queue lives as long as the record; a start begins with it empty.
    int id = 0;
    while (Gui.errorQueue.Read(id)) {
    }
}

void SetWindowTitles() {
    std::string title = Gui.windowTitle;
    const std::string fileName = Gui.settingsFileName.Get();
    if (!fileName.empty()) {
        title += "  [" + fileName + (Gui.settingsChanged != 0 ? "*]" : "]");
    }
    SetPanelAttribute(Gui.mainPanel, PanelAttr::Title, title);
    SetPanelAttribute(Gui.apePanel, PanelAttr::Title, title);
    SetSystemAttribute(SystemAttr::TaskbarButtonText, title);
}
