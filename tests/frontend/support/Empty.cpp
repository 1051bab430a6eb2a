// Keeps the support library non-empty before any helper is added.
int pelmorui_test_support_anchor = 0;
