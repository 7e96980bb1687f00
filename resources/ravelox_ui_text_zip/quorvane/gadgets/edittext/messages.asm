; the text editor
1 "Edit Text"
2 "Enter Text"
3 "Ok"
4 "Cancel"
