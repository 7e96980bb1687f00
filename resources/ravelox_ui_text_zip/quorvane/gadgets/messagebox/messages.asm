; the message box
1 "Message"
2 "Ok"
3 "Cancel"
