KT7 device files, disk 1
