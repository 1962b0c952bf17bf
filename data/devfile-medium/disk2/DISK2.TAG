KT7 device files, disk 2
