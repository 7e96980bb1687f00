; the file dialog
1 "Choose File"
2 "Ok"
3 "Cancel"
