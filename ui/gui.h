#pragma once

// The constants of the main panel, "gui.uir". Each control's constant is its
// resource id plus one; the values are fixed because the program computes
// control constants from analyzer and port numbers.

// The panel.
inline constexpr int PANEL_MAIN = 1;

// Table and top band.
inline constexpr int TABLE_CONFIGURATION = 2;
inline constexpr int TEXT_QVX_IP = 12;
inline constexpr int TEXT_COMMUNITY = 14;
inline constexpr int TEXT_DEVICE = 24;
inline constexpr int TEXT_NO_DEVICE = 51;
inline constexpr int RING_ROUTER = 16;
inline constexpr int NUMERIC_ROUTER_OUTPUT = 150;
inline constexpr int TEXT_ROUTER_IP = 3;
inline constexpr int TEXT_ROUTER_COMMUNITY = 13;
inline constexpr int CHECK_LOGGING = 149;
inline constexpr int TEXT_FOLDER = 15;
inline constexpr int PICTUREBUTTON_FOLDER = 19;
inline constexpr int RING_FILE_MODE = 18;
inline constexpr int RING_FILE_LIMIT = 52;
inline constexpr int TEXT_NO_FILE_WRITE = 50;
inline constexpr int NUMERIC_EXTRA_S_TIME = 151;
inline constexpr int RING_RECOVER_MODE = 17;

// Input overview: the placeholder, and per analyzer n its label, MAC field,
// four port pictures and four IP-to-ASI rings.
inline constexpr int TEXT_NO_RF = 53;
inline constexpr int TEXT_ANALYZER_LABEL_1 = 74;
inline constexpr int TEXT_ANALYZER_LABEL_2 = 109;
inline constexpr int TEXT_ANALYZER_LABEL_3 = 108;
inline constexpr int TEXT_ANALYZER_LABEL_4 = 65;
inline constexpr int TEXT_ANALYZER_LABEL_5 = 107;
inline constexpr int TEXT_ANALYZER_LABEL_6 = 106;
inline constexpr int TEXT_ANALYZER_LABEL_7 = 105;
inline constexpr int TEXT_ANALYZER_LABEL_8 = 104;
inline constexpr int TEXT_ANALYZER_MAC_1 = 11;
inline constexpr int TEXT_ANALYZER_MAC_2 = 10;
inline constexpr int TEXT_ANALYZER_MAC_3 = 9;
inline constexpr int TEXT_ANALYZER_MAC_4 = 8;
inline constexpr int TEXT_ANALYZER_MAC_5 = 7;
inline constexpr int TEXT_ANALYZER_MAC_6 = 6;
inline constexpr int TEXT_ANALYZER_MAC_7 = 5;
inline constexpr int TEXT_ANALYZER_MAC_8 = 4;
inline constexpr int PICTURE_PORT_11 = 48;
inline constexpr int PICTURE_PORT_12 = 47;
inline constexpr int PICTURE_PORT_13 = 103;
inline constexpr int PICTURE_PORT_14 = 102;
inline constexpr int PICTURE_PORT_21 = 101;
inline constexpr int PICTURE_PORT_22 = 100;
inline constexpr int PICTURE_PORT_23 = 99;
inline constexpr int PICTURE_PORT_24 = 98;
inline constexpr int PICTURE_PORT_31 = 97;
inline constexpr int PICTURE_PORT_32 = 96;
inline constexpr int PICTURE_PORT_33 = 95;
inline constexpr int PICTURE_PORT_34 = 59;
inline constexpr int PICTURE_PORT_41 = 94;
inline constexpr int PICTURE_PORT_42 = 93;
inline constexpr int PICTURE_PORT_43 = 92;
inline constexpr int PICTURE_PORT_44 = 91;
inline constexpr int PICTURE_PORT_51 = 90;
inline constexpr int PICTURE_PORT_52 = 89;
inline constexpr int PICTURE_PORT_53 = 88;
inline constexpr int PICTURE_PORT_54 = 87;
inline constexpr int PICTURE_PORT_61 = 86;
inline constexpr int PICTURE_PORT_62 = 85;
inline constexpr int PICTURE_PORT_63 = 84;
inline constexpr int PICTURE_PORT_64 = 83;
inline constexpr int PICTURE_PORT_71 = 82;
inline constexpr int PICTURE_PORT_72 = 81;
inline constexpr int PICTURE_PORT_73 = 80;
inline constexpr int PICTURE_PORT_74 = 79;
inline constexpr int PICTURE_PORT_81 = 78;
inline constexpr int PICTURE_PORT_82 = 77;
inline constexpr int PICTURE_PORT_83 = 76;
inline constexpr int PICTURE_PORT_84 = 75;
inline constexpr int RING_IP_11 = 144;
inline constexpr int RING_IP_12 = 146;
inline constexpr int RING_IP_13 = 145;
inline constexpr int RING_IP_14 = 143;
inline constexpr int RING_IP_21 = 140;
inline constexpr int RING_IP_22 = 142;
inline constexpr int RING_IP_23 = 141;
inline constexpr int RING_IP_24 = 139;
inline constexpr int RING_IP_31 = 136;
inline constexpr int RING_IP_32 = 138;
inline constexpr int RING_IP_33 = 137;
inline constexpr int RING_IP_34 = 135;
inline constexpr int RING_IP_41 = 132;
inline constexpr int RING_IP_42 = 134;
inline constexpr int RING_IP_43 = 133;
inline constexpr int RING_IP_44 = 131;
inline constexpr int RING_IP_51 = 128;
inline constexpr int RING_IP_52 = 130;
inline constexpr int RING_IP_53 = 129;
inline constexpr int RING_IP_54 = 127;
inline constexpr int RING_IP_61 = 124;
inline constexpr int RING_IP_62 = 126;
inline constexpr int RING_IP_63 = 125;
inline constexpr int RING_IP_64 = 123;
inline constexpr int RING_IP_71 = 120;
inline constexpr int RING_IP_72 = 122;
inline constexpr int RING_IP_73 = 121;
inline constexpr int RING_IP_74 = 119;
inline constexpr int RING_IP_81 = 116;
inline constexpr int RING_IP_82 = 118;
inline constexpr int RING_IP_83 = 117;
inline constexpr int RING_IP_84 = 115;
inline constexpr int PICTURE_PORT_M = 46;
inline constexpr int TEXT_ASI = 113;
inline constexpr int TEXT_IP = 114;

// Status bar.
inline constexpr int PICTUREBUTTON_NEW = 27;
inline constexpr int PICTUREBUTTON_UNDO = 26;
inline constexpr int PICTUREBUTTON_REDO = 25;
inline constexpr int TEXT_STATUS = 66;
inline constexpr int NUMERICSLIDE_PROGRESS = 31;
inline constexpr int BUTTON_SNMP_ERROR = 44;
inline constexpr int PICTUREBUTTON_TABLE = 20;
inline constexpr int PICTUREBUTTON_SET_QVX = 28;
inline constexpr int TEXT_WAIT_THREAD_STOP = 49;
inline constexpr int RING_RESUME = 147;
inline constexpr int NUMERICSLIDE_RESUME = 148;
inline constexpr int PICTUREBUTTON_LOAD = 29;
inline constexpr int PICTUREBUTTON_SAVE = 30;
inline constexpr int PICTUREBUTTON_PAUSE = 21;
inline constexpr int PICTUREBUTTON_RUN = 22;
inline constexpr int COMMANDBUTTON_QUIT = 23;

// Splitters, overlays and timers.
inline constexpr int SPLITTER_1 = 73;
inline constexpr int SPLITTER_2 = 69;
inline constexpr int SPLITTER_3 = 71;
inline constexpr int SPLITTER_4 = 70;
inline constexpr int SPLITTER_5 = 72;
inline constexpr int TEXTMSG_TOOLTIP = 68;
inline constexpr int TEXTMSG_RECOVER = 67;
inline constexpr int TIMER_QUIT = 110;
inline constexpr int TIMER_RESUME = 111;
inline constexpr int TIMER_TITLE_UPDATE = 112;

// The hidden picture palette of the row and button states.
inline constexpr int PICTURE_OFFLINE_UNSET = 32;
inline constexpr int PICTURE_TABLE_OK = 33;
inline constexpr int PICTURE_PAUSE = 34;
inline constexpr int PICTURE_CONTINUE = 35;
inline constexpr int PICTURE_WARNING = 36;
inline constexpr int PICTURE_SLEEPING = 37;
inline constexpr int PICTURE_OFFLINE_SET = 38;
inline constexpr int PICTURE_TABLE_ERROR = 39;
inline constexpr int PICTURE_UNSET_QVX = 40;
inline constexpr int PICTURE_SET_QVX = 41;
inline constexpr int PICTURE_STOP = 42;
inline constexpr int PICTURE_ADD = 43;
inline constexpr int PICTURE_DELETE = 45;
inline constexpr int PICTURE_CLOCK = 54;
inline constexpr int PICTURE_MEASURE = 55;
inline constexpr int PICTURE_LOGGING = 56;
inline constexpr int PICTURE_ERROR = 57;
inline constexpr int PICTURE_CONFIGURE_R = 58;
inline constexpr int PICTURE_CONFIGURE_G = 60;
inline constexpr int PICTURE_CONFIGURE = 61;
inline constexpr int PICTURE_CHECK = 62;
inline constexpr int PICTURE_SAVING = 63;
inline constexpr int PICTURE_WHITE = 64;

// Where the status line's group stands on the main panel as it loads:
// the status text holds four lines (a retried failure's text), with the
// progress slide, the error's Abort button and the wait text for the threads
// below it. Sizing the window moves them up together; the active-period
// editor places its copies of the text and the slide at the same tops.
inline constexpr int kStatusTextTop = 621;
inline constexpr int kStatusTextHeight = 56;
inline constexpr int kProgressSlideTop = 680;
inline constexpr int kErrorAbortTop = 678;
inline constexpr int kWaitTextTop = 682;
// Beside it the splitters of the buttons' row and, while the cycles run,
// the auto-resume ring and its slide; above it the table, which the IP
// edition's row of IP-to-ASI rings makes shorter.
inline constexpr int kLowerSplittersTop = 622;
inline constexpr int kResumeRingTop = 642;
inline constexpr int kResumeSlideTop = 668;
inline constexpr int kTableHeight = 440;
inline constexpr int kIpTableHeight = 410;
