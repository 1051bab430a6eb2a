#pragma once
// Numbers of the program's own resources.

#define IDI_PELMORUI 1        // icon group: 16 x 16 and 32 x 32 images 30001, 30002
#define IDB_ABOUT_LOGO 101    // bitmap 498 x 249, RLE8
#define IDC_LINK_HAND 101     // cursor group: 32 x 32 monochrome pointing hand
