#pragma once
// Numbers of the program's own resources.

#define IDI_PELMORUI 1        // icon group: 16 x 16 and 32 x 32 images 30001, 30002
#define IDI_PELMORUI_16 30001 // icon image 16 x 16, 8 bits per pixel
#define IDI_PELMORUI_32 30002 // icon image 32 x 32, 8 bits per pixel
#define IDB_ABOUT_LOGO 101    // bitmap 498 x 249, RLE8
#define IDC_LINK_HAND 101     // cursor group: 32 x 32 monochrome pointing hand
