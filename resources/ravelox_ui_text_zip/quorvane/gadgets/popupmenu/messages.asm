; the popup menu
1 "Menu"
2 "Ok"
3 "Cancel"
