// placeholder so the bf library is never empty
