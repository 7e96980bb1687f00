; the item selector
1 "Select Item"
2 "Cancel"
