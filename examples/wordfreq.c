/* wordfreq: counts the words of its input and prints the most frequent. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctype.h>

#define MAX_WORDS 4096
#define MIN(a, b) ((a) < (b) ? (a) : (b))

struct word { char *text; int count; };

static struct word words[MAX_WORDS];
static int word_count;

static char *copy_text(const char *text);
static int compare_counts(const void *a, const void *b);

/* Returns a pointer into words, or NULL when the text is new; each lookup scans the distinct words
   so far. */
static struct word *find_word(const char *text)
{
    for (int i = 0; i < word_count; i++)
        if (strcmp(words[i].text, text) == 0)
            return &words[i];
    return NULL;
}

static void add_word(const char *text)
{
    struct word *w = find_word(text);
    if (w == NULL) {
        if (word_count == MAX_WORDS) {
            fprintf(stderr, "too many words\n");
            exit(1);
        }
        /* The static array starts zeroed, so the increment shared with known words gives a new one
           the count 1. */
        w = &words[word_count++];
        /* The caller's buffer is overwritten by the next word, so the table keeps its own copy. */
        w->text = copy_text(text);
    }
    w->count++;
}

static char *copy_text(const char *text)
{
    char *copy = malloc(strlen(text) + 1);
    if (copy == NULL) {
        perror("malloc");
        exit(1);
    }
    return strcpy(copy, text);
}

/* Skips non-letters first, so 0 comes back only at end of input, which ends main's loop. */
static int read_word(FILE *in, char *buf, int size)
{
    int c, n = 0;
    while ((c = getc(in)) != EOF && !isalpha(c))
        ;
    while (c != EOF && isalpha(c) && n < size - 1) {
        buf[n++] = (char) tolower(c);
        c = getc(in);
    }
    buf[n] = '\0';
    return n;
}

static int compare_counts(const void *a, const void *b)
{
    const struct word *x = a, *y = b;
    /* Larger counts sort first: 5 against 2 gives -3. Counts here are at least 1, so the
       difference cannot overflow. */
    return y->count - x->count;
}

static void report(int limit)
{
    qsort(words, word_count, sizeof words[0], compare_counts);
    /* A zero or negative limit prints nothing. */
    for (int i = 0; i < MIN(limit, word_count); i++)
        printf("%7d %s\n", words[i].count, words[i].text);
}

int main(int argc, char **argv)
{
    char buf[64];
    int limit = argc > 1 ? atoi(argv[1]) : 10;
    while (read_word(stdin, buf, sizeof buf) > 0)
        add_word(buf);
    report(limit);
    return 0;
}
