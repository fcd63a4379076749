// Texts of the articles ("Publier › Articles").
import { useTranslation } from 'react-i18next';

export const fr = {
  articles: {
    title: 'Articles',
    subtitle: 'Guides · annonces · contenus communauté',
    new: 'Nouvel article',
    edit: "Modifier l'article",
    save: 'Enregistrer',
    publish: 'Publier',
    cancel: 'Annuler',
    titleLabel: 'Titre',
    titleRequired: 'Le titre est requis.',
    cover: 'Image de couverture',
    removeCover: 'Retirer la couverture',
    body: 'Commence à écrire ton article…',
    linkPrompt: 'URL du lien :',
    tags: 'Tags',
    tagsHint: 'Entrée ou virgule pour ajouter',
    minutes: '{{amount}} min',
    minutesLong: '{{amount}} min de lecture',
    empty: "Aucun article pour l'instant",
    emptyHint: 'Sois le premier à publier un contenu.',
    deleteAsk: "Supprimer l'article ?",
    deleteHint: 'Cette action est irréversible.',
    delete: 'Supprimer',
    back: 'Retour',
    dismiss: 'Fermer',
    publishFailed: "Échec de la publication de l'article.",
    updateFailed: "Échec de la mise à jour de l'article.",
    deleteFailed: 'Échec de la suppression.',
    me: 'Moi',
  },
};

export const en = {
  articles: {
    title: 'Articles',
    subtitle: 'Guides · announcements · community content',
    new: 'New article',
    edit: 'Edit the article',
    save: 'Save',
    publish: 'Publish',
    cancel: 'Cancel',
    titleLabel: 'Title',
    titleRequired: 'The title is required.',
    cover: 'Cover image',
    removeCover: 'Remove the cover',
    body: 'Start writing your article…',
    linkPrompt: 'Link URL:',
    tags: 'Tags',
    tagsHint: 'Enter or comma to add',
    minutes: '{{amount}} min',
    minutesLong: '{{amount}} min read',
    empty: 'No article yet',
    emptyHint: 'Be the first to publish something.',
    deleteAsk: 'Delete the article?',
    deleteHint: 'This cannot be undone.',
    delete: 'Delete',
    back: 'Back',
    dismiss: 'Close',
    publishFailed: 'Publishing the article failed.',
    updateFailed: 'Updating the article failed.',
    deleteFailed: 'Deletion failed.',
    me: 'Me',
  },
};

/** Looks a text up under "articles." with its French text as default. */
export function useArticleTexts() {
  const { t } = useTranslation();
  return (key: keyof typeof fr.articles, opts: Record<string, unknown> = {}) => t(`articles.${key}`, { defaultValue: fr.articles[key], ...opts }) as string;
}
