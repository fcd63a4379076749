export { default as ArticlesScreen } from './ArticlesScreen';
export { useArticlesStore } from './store';
