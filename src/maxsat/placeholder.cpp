// placeholder so the maxsat library is never empty
