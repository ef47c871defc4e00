// Resource and control ids of the dialog program; shared by the resource
// script, the Win32 layer, the dialog decisions and the test driver.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_KOV_DIALOG 102
#define IDS_SOCKETS_INIT_FAILED 103
#define IDR_MAINFRAME 128
#define IDI_ABOUT 140

#define IDM_ABOUTBOX 0x0010

#define IDC_OPEN 1000
#define IDC_IMAGE_PATH 1001
#define IDC_NETCARD 1002
#define IDC_MCAST_IP 1003
#define IDC_PROGRESS 1006
#define IDC_START 1007
#define IDC_DEFAULT 1008
#define IDC_IMAGE_NAME 1010
#define IDC_IMAGE_LENGTH 1011
#define IDC_PCB_VERSION 1012
#define IDC_IMAGE_CRC 1013
#define IDC_SOFTWARE_VERSION 1014
#define IDC_INI_CRC 1015
#define IDC_INTERVAL 1021
#define IDC_ROUNDS 1023
#define IDC_PACKET_NO 1024
#define IDC_REFRESH 1025
#define IDC_STOP 1027
#define IDC_OK_COMMAND 1033
#define IDC_PARTITIONS 1034
